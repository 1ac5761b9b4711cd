// The records read back and counted by note: what the terminal's --summary
// prints and the page's view draws. Text in, counts out: no file, terminal
// or page is known here, so that both surroundings share every rule of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/diagnosis.h"
#include "records/fault.h"

namespace records {

// One line of a record file read back, every field checked.
struct Record {
  std::size_t line;         // where it starts in its file, the header being line 1
  std::string recorded_at;  // as written: 2026-12-20T14:05:31+09:00
  std::string note;         // UTF-8
  evaluation::GivenAnswers answers;
  std::string advice;  // the advice's first line, UTF-8
};

// A line that is not a record, where it starts and why it is not one: the
// reason in the terminal's words, and its key and number (fault.h), from
// which the page's view gives its own.
struct BadLine {
  std::size_t line;
  std::string reason;
  Fault fault{};
  int n = 0;
  bool operator==(const BadLine& other) const { return line == other.line && reason == other.reason; }
};

struct RecordText {
  std::vector<Record> records;
  std::vector<BadLine> bad_lines;
};

// The records of a file read as its bytes come, a piece at a time, in
// memory bounded by the longest row it keeps (kLongestRow), whatever the
// file's size. Several files joined are one text: their headers in the
// middle are passed over.
//
// Each line end may be CR LF, LF or CR alone. A file saved again by a
// spreadsheet is read as the program's own: every field quoted, the header
// too, the code without its leading zeros, and the whole of it in code page
// 932 (a Japanese system's Shift_JIS) instead of UTF-8; each record's own
// encoding is told by its advice, which is in one or the other.
//
// A quoted field left open at the end of a line is closed there when the
// next line begins as a record or a header does (its time stamp, or the
// header's first name): the row is a bad line, and the records after it
// are counted.
class RecordReader {
 public:
  // A row longer than this is a bad line, and only its end is looked for.
  static constexpr std::size_t kLongestRow = std::size_t{1} << 20;
  // The header's row ends within this many bytes, or the file is taken for
  // another kind of file.
  static constexpr std::size_t kHeaderWithin = 4096;

  enum class Start {
    kNotYet,     // the first row has not ended yet
    kHeader,     // the file begins with the record header
    kOtherKind,  // it does not: nothing more is read of it
  };
  enum class Encoding { kUtf8, kShiftJis };

  class Handler {
   public:
    virtual ~Handler() = default;
    // The record is the reader's own, valid for the call only.
    virtual void record(const Record& record, Encoding encoding) = 0;
    virtual void bad_line(const BadLine& bad) = 0;
  };

  explicit RecordReader(Handler& handler) : handler_(handler) {}

  // The file's next bytes; what ends a row is handed on at once.
  void feed(std::string_view bytes);
  // The file's end: a last row without its line end is handed on.
  void finish();
  Start start() const { return start_; }
  // For bytes that begin at a row past the header (the end of a file read
  // on its own): the header is taken as seen.
  void past_the_header() { start_ = Start::kHeader; }
  // Whether the bytes begin as a record's row or a header's does: with a
  // time stamp or the header's first name, and the comma after it.
  static bool begins_a_row(std::string_view text);
  // Whether the bytes so far end inside a quoted field (before finish).
  bool inside_quotes() const;

 private:
  enum class State { kRowStart, kFieldStart, kUnquoted, kQuoted, kAfterQuoted, kRestOfLine };
  // The fields kept of a row: one more than a record's, for the count.
  static constexpr std::size_t kKeptFields = 10;
  // Takes what it can of text; what it could not take yet is kept for the
  // next piece.
  void run(std::string_view text, bool final);
  // One move from at; false when it needs more bytes than text holds.
  bool step(std::string_view text, std::size_t& at, bool final);
  bool row_start(std::string_view text, std::size_t& at, bool final);
  bool quoted(std::string_view text, std::size_t& at, bool final);
  bool row_end(std::string_view text, std::size_t& at, bool final);
  static bool line_end(std::string_view text, std::size_t at, bool final, std::size_t& length);
  void append(std::string_view bytes);
  void end_field();
  void end_row();
  void fault(Fault fault);
  bool is_header() const;

  Handler& handler_;
  std::string pending_;  // bytes not taken yet: a line end or a lookahead cut by the piece's end
  State state_ = State::kRowStart;
  Start start_ = Start::kNotYet;
  std::size_t offset_ = 0;     // of the bytes not taken yet, in the file
  std::size_t row_from_ = 0;   // where the current row began, in the file
  std::size_t line_ = 1;       // where the current (or the next) row starts
  std::size_t row_lines_ = 1;  // the lines the current row has begun
  bool too_long_ = false;
  std::vector<std::string> fields_;
  std::size_t field_count_ = 0;
  std::optional<FaultFound> error_;
  Record record_{};
};

// The records of one file's text (several files joined are one text: their
// headers in the middle are passed over). Nothing when the text does not
// begin with the header, with or without the byte order mark: it is some
// other kind of file then.
std::optional<RecordText> read_records(std::string_view text);

struct AdviceCount {
  std::string advice;
  int count;
};

struct NoteSummary {
  std::string note;
  int evaluations = 0;
  std::array<int, evaluation::kQuestionCount> felt{};  // how many felt each symptom, in question order
  std::vector<AdviceCount> advice;                     // most often first; a tie in the order first given
};

struct Summary {
  std::vector<NoteSummary> notes;  // in the order each note first appears; an empty note is one too
  NoteSummary all;                 // over all notes; its note is empty
};

// Counts records one at a time, in memory that grows with the notes and
// never with the records.
class Summariser {
 public:
  // What makes two notes one: their text, or what key gives for it (its
  // NFC, so that notes that read the same are counted as one).
  using Key = std::string (*)(std::string_view note);
  explicit Summariser(Key key = nullptr) : key_(key) {}
  void add(const Record& record);
  Summary finish() &&;

 private:
  // What a row counts for the records of one code: the symptoms felt, and
  // the place of their advice among the row's (a record's advice is the
  // one its answers give), so that a record of a code the row has counted
  // before is counted without a look at its advice. Each row's are a list,
  // from the last a row counted to the first (kNone).
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Given {
    evaluation::AnswerCode code;
    std::array<int, evaluation::kQuestionCount> felt;
    std::size_t advice;
    std::size_t before;
  };
  void count(const Record& record, NoteSummary& summary, std::size_t& last);

  Key key_;
  Summary summary_;
  std::vector<Given> given_;         // every row's
  std::vector<std::size_t> last_;    // of each row of summary_.notes
  std::size_t last_of_all_ = kNone;  // of the row of all
  std::map<std::string, std::size_t, std::less<>> row_of_note_;
  std::map<std::string, std::size_t, std::less<>> row_of_key_;
};

Summary summarise(std::span<const Record> records);

// The records' places in the list, newest first by the moment each was
// recorded (its offset taken into account); of two at the same moment, the
// one later in the list first.
std::vector<std::size_t> newest_first(std::span<const Record> records);

// The moment a record's time stamp names, in seconds since the epoch, for a
// list that keeps its records' moments rather than the records: a time
// stamp of a record read, in the form both writers give.
std::int64_t moment_of(std::string_view recorded_at);
// The places of moments as newest_first orders the records they are of.
std::vector<std::size_t> newest_first(std::span<const std::int64_t> moments);

}  // namespace records
