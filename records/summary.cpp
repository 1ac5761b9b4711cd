#include "records/summary.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <utility>

#include "console/encoding/cp932_utf8.h"
#include "console/encoding/utf8.h"
#include "evaluation/diagnosis.h"
#include "records/csv_record.h"

namespace records {

namespace {

constexpr std::size_t kFieldCount = 9;
enum Field : std::size_t {
  kRecordedAt,
  kNote,
  kFirstAnswer,
  kCode = kFirstAnswer + evaluation::kQuestionCount,
  kAdvice
};
static_assert(kAdvice + 1 == kFieldCount);

bool is_digits(std::string_view text, std::size_t from, std::size_t count) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The form both writers give: 2026-12-20T14:05:31+09:00.
bool is_local_time(std::string_view text) {
  constexpr std::string_view kForm = kTimeStampForm;
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool ok = kForm[i] == '0'   ? is_digits(text, i, 1)
                    : kForm[i] == '+' ? text[i] == '+' || text[i] == '-'
                                      : text[i] == kForm[i];
    if (!ok) return false;
  }
  return true;
}

// Why the note cannot be shown as it stands, or nothing: neither writer
// puts a control character in one, and a file's control character would
// act on whoever reads the summary.
std::optional<FaultFound> note_fault(std::string_view note) {
  for (std::size_t i = 0; i < note.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(note.data() + i, note.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) return FaultFound{Fault::kNoteNotUtf8};
    if (console::utf8::is_control(decoded.code_point)) return FaultFound{Fault::kNoteControlCharacter};
    i += decoded.length;
  }
  return std::nullopt;
}

// The header's names, in order.
constexpr std::array<std::string_view, kFieldCount> kHeaderNames = {"recorded_at", "note", "q1",   "q2",    "q3",
                                                                    "q4",          "q5",   "code", "advice"};

// The answers each of the 32 codes stands for, by the code's digits read
// as binary, with its text and advice as the records write them in UTF-8
// and in code page 932; worked out once, not for every record.
struct Expected {
  evaluation::GivenAnswers answers;
  std::string code;  // "10110"
  std::string utf8;
  std::string_view cp932;
};

std::size_t bits_of(const evaluation::GivenAnswers& answers) {
  std::size_t bits = 0;
  for (std::size_t q = 0; q < evaluation::kQuestionCount; ++q) bits = bits << 1U | (answers.felt(q) ? 1U : 0U);
  return bits;
}

const std::array<Expected, 32>& expected_advice() {
  static const std::array<Expected, 32> table = [] {
    std::array<Expected, 32> made{};
    for (const evaluation::DiagnosisRule& rule : evaluation::kDiagnosisRules) {
      const evaluation::GivenAnswers answers = *evaluation::GivenAnswers::of(rule.code);
      Expected& expected = made[bits_of(answers)];
      expected.answers = answers;
      expected.code = answers.code_text();
      expected.cp932 = answers.advice();
      expected.utf8 = console::cp932_to_utf8(expected.cp932);
    }
    return made;
  }();
  return table;
}

// The code as a number, which a spreadsheet writes without its leading
// zeros (01100 as 1100): digits, and the same digits as the answers' code
// once the zeros in front are left off both.
bool same_code(std::string_view field, std::string_view code) {
  if (field.empty() || !is_digits(field, 0, field.size())) return false;
  const auto significant = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  return significant(field) == significant(code);
}

// Why the fields are no record, or nothing with the record filled in.
std::optional<FaultFound> check_record(std::span<std::string> fields, std::size_t count, Record& record,
                                       RecordReader::Encoding& encoding) {
  std::string_view first = fields[0];
  if (first == kHeaderNames[0]) return FaultFound{Fault::kOtherHeader};
  if (count != kFieldCount) return FaultFound{Fault::kFieldCount, static_cast<int>(count)};
  std::size_t bits = 0;
  for (std::size_t q = 0; q < evaluation::kQuestionCount; ++q) {
    const std::string& answer = fields[kFirstAnswer + q];
    if (answer != "0" && answer != "1") return FaultFound{Fault::kAnswerNotBinary, static_cast<int>(q + 1)};
    bits = bits << 1U | (answer == "1" ? 1U : 0U);
  }
  const Expected& expected = expected_advice()[bits];
  if (!same_code(fields[kCode], expected.code)) return FaultFound{Fault::kCodeMismatch};
  const std::string& advice = fields[kAdvice];
  if (advice == expected.utf8) {
    encoding = RecordReader::Encoding::kUtf8;
  } else if (advice == expected.cp932) {
    encoding = RecordReader::Encoding::kShiftJis;
  } else {
    return FaultFound{Fault::kAdviceMismatch};
  }
  if (!is_local_time(fields[kRecordedAt])) return FaultFound{Fault::kNotLocalTime};
  if (encoding == RecordReader::Encoding::kShiftJis) {
    if (!console::cp932_to_utf8_strictly(fields[kNote], record.note)) return FaultFound{Fault::kNoteNotShiftJis};
  } else {
    record.note.swap(fields[kNote]);
  }
  if (std::optional<FaultFound> fault = note_fault(record.note)) return fault;
  record.recorded_at.swap(fields[kRecordedAt]);
  record.answers = expected.answers;
  // The advice in UTF-8, which a UTF-8 record's field is already.
  if (encoding == RecordReader::Encoding::kUtf8) {
    record.advice.swap(fields[kAdvice]);
  } else {
    record.advice = expected.utf8;
  }
  return std::nullopt;
}

// Whether the bytes begin a row as the writers begin one: with a time
// stamp or the header's first name, quoted or not, the byte order mark
// before it or not, and a comma after it. More: the bytes so far could.
enum class Begins { kYes, kNo, kMore };

Begins begins_row(std::string_view text, bool final) {
  // '0' stands for a digit and '+' for either sign; every other byte for itself.
  static constexpr std::array<std::string_view, 8> kForms = {
      "0000-00-00T00:00:00+00:00,",
      "\"0000-00-00T00:00:00+00:00\",",
      "recorded_at,",
      "\"recorded_at\",",
      "\xEF\xBB\xBF"
      "0000-00-00T00:00:00+00:00,",
      "\xEF\xBB\xBF\"0000-00-00T00:00:00+00:00\",",
      "\xEF\xBB\xBFrecorded_at,",
      "\xEF\xBB\xBF\"recorded_at\",",
  };
  bool more = false;
  for (const std::string_view form : kForms) {
    std::size_t i = 0;
    for (; i < form.size() && i < text.size(); ++i) {
      const char c = text[i];
      const bool ok = form[i] == '0' ? c >= '0' && c <= '9' : form[i] == '+' ? c == '+' || c == '-' : c == form[i];
      if (!ok) break;
    }
    if (i == form.size()) return Begins::kYes;
    if (i == text.size()) more = true;
  }
  return more && !final ? Begins::kMore : Begins::kNo;
}

// The bytes that end or split a field, unquoted and quoted.
struct ByteClass {
  std::array<bool, 256> unquoted{};
  std::array<bool, 256> quoted{};
};

constexpr ByteClass kSpecial = [] {
  ByteClass special;
  for (const char c : std::string_view(",\"\r\n")) special.unquoted[static_cast<unsigned char>(c)] = true;
  for (const char c : std::string_view("\"\r\n")) special.quoted[static_cast<unsigned char>(c)] = true;
  return special;
}();

std::size_t span_until(std::string_view text, std::size_t at, const std::array<bool, 256>& stop) {
  while (at < text.size() && !stop[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// The reader's records gathered, for read_records.
class Gatherer final : public RecordReader::Handler {
 public:
  explicit Gatherer(RecordText& text) : text_(text) {}
  void record(const Record& record, RecordReader::Encoding /*encoding*/) override { text_.records.push_back(record); }
  void bad_line(const BadLine& bad) override { text_.bad_lines.push_back(bad); }

 private:
  RecordText& text_;
};

int number(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The places 0 to keys.size() - 1 by their keys, the largest first; of
// equal keys, the earlier place first, or with later_first the later one.
// Both orders of the summary are made by this one sort: each instantiation
// of a sort weighs on the page's program.
std::vector<std::size_t> largest_first(std::span<const std::int64_t> keys, bool later_first) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a] != keys[b]) return keys[a] > keys[b];
    return later_first ? a > b : a < b;
  });
  return order;
}

void most_often_first(NoteSummary& summary) {
  std::vector<std::int64_t> counts(summary.advice.size());
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = summary.advice[i].count;
  std::vector<AdviceCount> ordered;
  ordered.reserve(summary.advice.size());
  for (const std::size_t i : largest_first(counts, false)) ordered.push_back(std::move(summary.advice[i]));
  summary.advice = std::move(ordered);
}

}  // namespace

void RecordReader::feed(std::string_view bytes) {
  // A line end or a lookahead cut by the last piece's end is taken with
  // the first bytes of this one; at most a few dozen bytes are copied.
  constexpr std::size_t kLookahead = 64;
  while (!pending_.empty() && !bytes.empty() && start_ != Start::kOtherKind) {
    const std::size_t moved = std::min(bytes.size(), kLookahead);
    pending_.append(bytes.substr(0, moved));
    bytes.remove_prefix(moved);
    run(std::exchange(pending_, std::string()), false);
  }
  if (!bytes.empty() && start_ != Start::kOtherKind) run(bytes, false);
}

void RecordReader::finish() {
  if (start_ == Start::kOtherKind) return;
  run(std::exchange(pending_, std::string()), true);
  if (start_ == Start::kOtherKind) return;
  switch (state_) {
    case State::kRowStart:
      return;
    case State::kQuoted:
      error_ = FaultFound{Fault::kQuotedFieldNotClosed};
      break;
    case State::kRestOfLine:
      break;
    case State::kFieldStart:
    case State::kUnquoted:
    case State::kAfterQuoted:
      end_field();
      break;
  }
  end_row();
}

bool RecordReader::begins_a_row(std::string_view text) { return begins_row(text, true) == Begins::kYes; }

bool RecordReader::inside_quotes() const { return state_ == State::kQuoted; }

void RecordReader::run(std::string_view text, bool final) {
  std::size_t at = 0;
  while (start_ != Start::kOtherKind && step(text, at, final)) {
  }
  offset_ += at;
  // A first row that has not ended within the header's bytes is no header.
  if (start_ == Start::kNotYet && offset_ + (text.size() - at) > kHeaderWithin) start_ = Start::kOtherKind;
  if (start_ != Start::kOtherKind) pending_.append(text.substr(at));
}

bool RecordReader::step(std::string_view text, std::size_t& at, bool final) {
  if (at == text.size()) return false;
  if (state_ != State::kRowStart) {
    const std::size_t row_length = offset_ + at - row_from_;
    if (start_ == Start::kNotYet && row_length > kHeaderWithin) {
      start_ = Start::kOtherKind;
      return false;
    }
    if (row_length > kLongestRow) too_long_ = true;
  }
  switch (state_) {
    case State::kRowStart:
      return row_start(text, at, final);
    case State::kFieldStart:
      if (field_count_ < kKeptFields) {
        if (fields_.size() <= field_count_) fields_.emplace_back();
        fields_[field_count_].clear();
      }
      if (text[at] == '"') {
        ++at;
        state_ = State::kQuoted;
      } else {
        state_ = State::kUnquoted;
      }
      return true;
    case State::kUnquoted: {
      const std::size_t end = span_until(text, at, kSpecial.unquoted);
      append(text.substr(at, end - at));
      at = end;
      if (at == text.size()) return false;
      if (text[at] == ',') {
        ++at;
        end_field();
        return true;
      }
      if (text[at] == '"') {
        fault(Fault::kQuoteInUnquotedField);
        return true;
      }
      return row_end(text, at, final);
    }
    case State::kQuoted:
      return quoted(text, at, final);
    case State::kAfterQuoted:
      if (text[at] == ',') {
        ++at;
        end_field();
        return true;
      }
      if (is_line_end(text[at])) return row_end(text, at, final);
      fault(Fault::kTextAfterClosingQuote);
      return true;
    case State::kRestOfLine: {
      while (at < text.size() && !is_line_end(text[at])) ++at;
      if (at == text.size()) return false;
      std::size_t length = 0;
      if (!line_end(text, at, final, length)) return false;
      at += length;
      end_row();
      return true;
    }
  }
  return false;
}

bool RecordReader::row_start(std::string_view text, std::size_t& at, bool final) {
  if (is_line_end(text[at])) {
    // The header is the first line: a file that begins with an empty one is
    // another kind of file.
    if (start_ == Start::kNotYet) {
      start_ = Start::kOtherKind;
      return false;
    }
    std::size_t length = 0;
    if (!line_end(text, at, final, length)) return false;
    at += length;
    ++line_;
    return true;
  }
  row_from_ = offset_ + at;
  const std::string_view rest = text.substr(at);
  if (rest.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(rest) && !final) return false;
  if (rest.starts_with(kByteOrderMark)) at += kByteOrderMark.size();
  row_lines_ = 1;
  field_count_ = 0;
  error_.reset();
  too_long_ = false;
  state_ = State::kFieldStart;
  return true;
}

bool RecordReader::quoted(std::string_view text, std::size_t& at, bool final) {
  const std::size_t end = span_until(text, at, kSpecial.quoted);
  append(text.substr(at, end - at));
  at = end;
  if (at == text.size()) return false;
  if (text[at] == '"') {
    if (at + 1 == text.size() && !final) return false;
    if (at + 1 < text.size() && text[at + 1] == '"') {
      append("\"");
      at += 2;
      return true;
    }
    ++at;
    state_ = State::kAfterQuoted;
    return true;
  }
  // A line break inside the quotes: the field goes on, unless the next line
  // begins a row of its own, which no field's text does (neither writer
  // puts a line break into a note).
  std::size_t length = 0;
  if (!line_end(text, at, final, length)) return false;
  switch (begins_row(text.substr(at + length), final)) {
    case Begins::kMore:
      return false;
    case Begins::kYes:
      at += length;
      error_ = FaultFound{Fault::kQuotedFieldNotClosed};
      end_row();
      return true;
    case Begins::kNo:
      break;
  }
  append(text.substr(at, length));
  at += length;
  ++row_lines_;
  return true;
}

// The line end at text[at] ends the row.
bool RecordReader::row_end(std::string_view text, std::size_t& at, bool final) {
  std::size_t length = 0;
  if (!line_end(text, at, final, length)) return false;
  at += length;
  end_field();
  end_row();
  return true;
}

// CR LF, LF or CR alone; a CR at the end of the bytes waits for the next.
bool RecordReader::line_end(std::string_view text, std::size_t at, bool final, std::size_t& length) {
  if (text[at] == '\n') {
    length = 1;
    return true;
  }
  if (at + 1 == text.size()) {
    length = 1;
    return final;
  }
  length = text[at + 1] == '\n' ? 2 : 1;
  return true;
}

void RecordReader::append(std::string_view bytes) {
  if (too_long_ || field_count_ >= kKeptFields) return;
  fields_[field_count_] += bytes;
}

void RecordReader::end_field() {
  ++field_count_;
  state_ = State::kFieldStart;
}

void RecordReader::fault(Fault fault) {
  if (!error_) error_ = FaultFound{fault};
  state_ = State::kRestOfLine;
}

bool RecordReader::is_header() const {
  if (field_count_ != kFieldCount) return false;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (fields_[i] != kHeaderNames[i]) return false;
  }
  return true;
}

void RecordReader::end_row() {
  state_ = State::kRowStart;
  const std::size_t line = line_;
  line_ += row_lines_;
  if (start_ == Start::kNotYet) {
    start_ = !error_ && !too_long_ && is_header() ? Start::kHeader : Start::kOtherKind;
    return;
  }
  if (too_long_) {
    error_ = FaultFound{Fault::kRowTooLong, static_cast<int>(kLongestRow)};
  } else if (!error_) {
    if (is_header()) return;  // where another file was joined on
    Encoding encoding = Encoding::kUtf8;
    error_ = check_record(fields_, field_count_, record_, encoding);
    if (!error_) {
      record_.line = line;
      handler_.record(record_, encoding);
      return;
    }
  }
  handler_.bad_line({line, fault_words(error_->fault, error_->n, false), error_->fault, error_->n});
}

std::optional<RecordText> read_records(std::string_view text) {
  RecordText read;
  Gatherer gatherer(read);
  RecordReader reader(gatherer);
  reader.feed(text);
  reader.finish();
  if (reader.start() != RecordReader::Start::kHeader) return std::nullopt;
  return read;
}

void Summariser::count(const Record& record, NoteSummary& summary, std::size_t& last) {
  const evaluation::AnswerCode code = record.answers.code();
  std::size_t of = last;
  while (of != kNone && given_[of].code != code) of = given_[of].before;
  if (of == kNone) {
    Given counted{code, {}, 0, last};
    for (std::size_t q = 0; q < counted.felt.size(); ++q) counted.felt[q] = record.answers.felt(q) ? 1 : 0;
    const auto advice = std::find_if(summary.advice.begin(), summary.advice.end(),
                                     [&](const AdviceCount& advice) { return advice.advice == record.advice; });
    counted.advice = static_cast<std::size_t>(advice - summary.advice.begin());
    if (advice == summary.advice.end()) summary.advice.push_back({record.advice, 0});
    of = last = given_.size();
    given_.push_back(counted);
  }
  const Given& counted = given_[of];
  ++summary.evaluations;
  for (std::size_t q = 0; q < summary.felt.size(); ++q) summary.felt[q] += counted.felt[q];
  ++summary.advice[counted.advice].count;
}

void Summariser::add(const Record& record) {
  auto row = row_of_note_.find(record.note);
  if (row == row_of_note_.end()) {
    // A note not seen as it stands: its key's row, which a note that reads
    // the same may have made already.
    std::string key = key_ == nullptr ? record.note : key_(record.note);
    const auto [keyed, added] = row_of_key_.try_emplace(key, summary_.notes.size());
    if (added) {
      summary_.notes.emplace_back();
      summary_.notes.back().note = std::move(key);
      last_.push_back(kNone);
    }
    row = row_of_note_.emplace(record.note, keyed->second).first;
  }
  count(record, summary_.notes[row->second], last_[row->second]);
  count(record, summary_.all, last_of_all_);
}

Summary Summariser::finish() && {
  for (NoteSummary& note : summary_.notes) most_often_first(note);
  most_often_first(summary_.all);
  return std::move(summary_);
}

Summary summarise(std::span<const Record> records) {
  Summariser summariser;
  for (const Record& record : records) summariser.add(record);
  return std::move(summariser).finish();
}

std::vector<std::size_t> newest_first(std::span<const Record> records) {
  std::vector<std::int64_t> moments(records.size());
  for (std::size_t i = 0; i < moments.size(); ++i) moments[i] = moment_of(records[i].recorded_at);
  return newest_first(moments);
}

std::int64_t moment_of(std::string_view recorded_at) {
  using namespace std::chrono;
  const year_month_day date{year{number(recorded_at, 0, 4)}, month{static_cast<unsigned>(number(recorded_at, 5, 2))},
                            day{static_cast<unsigned>(number(recorded_at, 8, 2))}};
  const seconds local = sys_days{date}.time_since_epoch() + hours{number(recorded_at, 11, 2)} +
                        minutes{number(recorded_at, 14, 2)} + seconds{number(recorded_at, 17, 2)};
  const minutes offset = hours{number(recorded_at, 20, 2)} + minutes{number(recorded_at, 23, 2)};
  return (recorded_at[19] == '-' ? local + offset : local - offset).count();
}

std::vector<std::size_t> newest_first(std::span<const std::int64_t> moments) { return largest_first(moments, true); }

}  // namespace records
