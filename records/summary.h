// The records read back and counted by note: what the terminal's --summary
// prints and the page's view draws. Text in, counts out: no file, terminal
// or page is known here, so that both surroundings share every rule of it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/questionnaire.h"
#include "records/fault.h"

namespace records {

// One line of a record file read back, every field checked.
struct Record {
  std::size_t line;                                   // where it starts in its file, the header being line 1
  std::string recorded_at;                            // as written: 2026-12-20T14:05:31+09:00
  std::string note;                                   // UTF-8
  std::array<bool, evaluation::kQuestionCount> felt;  // the answers, in question order
  std::string code;                                   // "10110"
  std::string advice;                                 // the advice's first line, UTF-8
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

Summary summarise(std::span<const Record> records);

// The records' places in the list, newest first by the moment each was
// recorded (its offset taken into account); of two at the same moment, the
// one later in the list first.
std::vector<std::size_t> newest_first(std::span<const Record> records);

}  // namespace records
