#include "records/summary.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>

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

// Why a row holds no record: the fault and its number.
struct Found {
  Fault fault;
  int n = 0;
};

// One row of RFC 4180 CSV: its fields, or why it is not one.
struct Row {
  std::vector<std::string> fields;
  std::optional<Found> error;
  std::size_t lines = 1;  // a quoted line break makes a row span more
};

bool at_line_end(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == '\n' || text.compare(at, 2, "\r\n") == 0;
}

std::size_t past_line_end(std::string_view text, std::size_t at) {
  if (at == text.size()) return at;
  return text[at] == '\r' ? at + 2 : at + 1;
}

// Reads the row at `at` and moves `at` past its line end. A row that breaks
// the quoting rules is given up at the end of the line its fault is on.
Row read_row(std::string_view text, std::size_t& at) {
  Row row;
  auto give_up = [&](Fault error) {
    row.error = Found{error};
    while (!at_line_end(text, at)) ++at;
    at = past_line_end(text, at);
    return row;
  };
  while (true) {
    std::string field;
    if (at < text.size() && text[at] == '"') {
      ++at;
      while (true) {
        if (at == text.size()) {
          row.error = Found{Fault::kQuotedFieldNotClosed};
          return row;
        }
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        if (text[at] == '\n') ++row.lines;
        field += text[at++];
      }
      if (!at_line_end(text, at) && text[at] != ',') return give_up(Fault::kTextAfterClosingQuote);
    } else {
      while (!at_line_end(text, at) && text[at] != ',') {
        if (text[at] == '"') return give_up(Fault::kQuoteInUnquotedField);
        field += text[at++];
      }
    }
    row.fields.push_back(std::move(field));
    if (at_line_end(text, at)) {
      at = past_line_end(text, at);
      return row;
    }
    ++at;  // the comma
  }
}

// The header line, with or without the byte order mark, up to its line end.
bool is_header_line(std::string_view text, std::size_t at) {
  if (text.compare(at, kByteOrderMark.size(), kByteOrderMark) == 0) at += kByteOrderMark.size();
  return text.compare(at, kHeader.size(), kHeader) == 0 && at_line_end(text, at + kHeader.size());
}

bool is_digits(std::string_view text, std::size_t from, std::size_t count) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The form both writers give: 2026-12-20T14:05:31+09:00.
bool is_local_time(std::string_view text) {
  constexpr std::string_view kForm = "0000-00-00T00:00:00+00:00";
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
std::optional<Found> note_fault(std::string_view note) {
  for (std::size_t i = 0; i < note.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(note.data() + i, note.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) return Found{Fault::kNoteNotUtf8};
    const char32_t c = decoded.code_point;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Found{Fault::kNoteControlCharacter};
    i += decoded.length;
  }
  return std::nullopt;
}

// The first field of a header line, which no record's can be.
bool is_header_name(std::string_view field) {
  if (field.starts_with(kByteOrderMark)) field.remove_prefix(kByteOrderMark.size());
  return field == kHeader.substr(0, kHeader.find(','));
}

// The record a row holds, or why it holds none.
std::optional<Record> record_of(std::vector<std::string>& fields, std::optional<Found>& reason) {
  if (!fields.empty() && is_header_name(fields[0])) {
    reason = Found{Fault::kOtherHeader};
    return std::nullopt;
  }
  if (fields.size() != kFieldCount) {
    reason = Found{Fault::kFieldCount, static_cast<int>(fields.size())};
    return std::nullopt;
  }
  evaluation::CompletedEvaluation evaluation{};
  evaluation::AnswerTotal total = 0;
  for (int q = 0; q < evaluation::kQuestionCount; ++q) {
    const std::string& answer = fields[kFirstAnswer + static_cast<std::size_t>(q)];
    if (answer != "0" && answer != "1") {
      reason = Found{Fault::kAnswerNotBinary, q + 1};
      return std::nullopt;
    }
    const auto given = answer == "1" ? evaluation::Answer::Affirmative : evaluation::Answer::Negative;
    evaluation.answers[static_cast<std::size_t>(q)] = given;
    total += evaluation::answer_weight(q + 1, given);
  }
  if (fields[kCode] != answer_code(evaluation)) {
    reason = Found{Fault::kCodeMismatch};
    return std::nullopt;
  }
  const evaluation::AdviceScreen screen = evaluation::diagnose(total - evaluation::kAnswerCodeBias);
  if (fields[kAdvice] != cp932_to_utf8(evaluation::first_advice_line(screen))) {
    reason = Found{Fault::kAdviceMismatch};
    return std::nullopt;
  }
  if (!is_local_time(fields[kRecordedAt])) {
    reason = Found{Fault::kNotLocalTime};
    return std::nullopt;
  }
  reason = note_fault(fields[kNote]);
  if (reason) return std::nullopt;
  Record record{};
  record.recorded_at = std::move(fields[kRecordedAt]);
  record.note = std::move(fields[kNote]);
  for (std::size_t q = 0; q < record.felt.size(); ++q) {
    record.felt[q] = evaluation.answers[q] == evaluation::Answer::Affirmative;
  }
  record.code = std::move(fields[kCode]);
  record.advice = std::move(fields[kAdvice]);
  return record;
}

int number(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Seconds since the epoch of a recorded_at that is_local_time accepted.
std::int64_t moment_of(std::string_view recorded_at) {
  using namespace std::chrono;
  const year_month_day date{year{number(recorded_at, 0, 4)}, month{static_cast<unsigned>(number(recorded_at, 5, 2))},
                            day{static_cast<unsigned>(number(recorded_at, 8, 2))}};
  const seconds local = sys_days{date}.time_since_epoch() + hours{number(recorded_at, 11, 2)} +
                        minutes{number(recorded_at, 14, 2)} + seconds{number(recorded_at, 17, 2)};
  const minutes offset = hours{number(recorded_at, 20, 2)} + minutes{number(recorded_at, 23, 2)};
  return (recorded_at[19] == '-' ? local + offset : local - offset).count();
}

void count(const Record& record, NoteSummary& summary) {
  ++summary.evaluations;
  for (std::size_t q = 0; q < record.felt.size(); ++q) summary.felt[q] += record.felt[q] ? 1 : 0;
  const auto given = std::find_if(summary.advice.begin(), summary.advice.end(),
                                  [&](const AdviceCount& advice) { return advice.advice == record.advice; });
  if (given == summary.advice.end()) {
    summary.advice.push_back({record.advice, 1});
  } else {
    ++given->count;
  }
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

std::optional<RecordText> read_records(std::string_view text) {
  if (!is_header_line(text, 0)) return std::nullopt;
  RecordText read;
  std::size_t at = 0;
  (void)read_row(text, at);  // the header, line 1
  std::size_t line = 2;
  while (at < text.size()) {
    const std::size_t starts_at = line;
    if (at_line_end(text, at)) {  // an empty line holds no record
      at = past_line_end(text, at);
      ++line;
      continue;
    }
    if (is_header_line(text, at)) {  // where another file was joined on
      (void)read_row(text, at);
      ++line;
      continue;
    }
    Row row = read_row(text, at);
    line += row.lines;
    std::optional<Found> reason = row.error;
    if (!reason) {
      if (std::optional<Record> record = record_of(row.fields, reason)) {
        record->line = starts_at;
        read.records.push_back(std::move(*record));
        continue;
      }
    }
    read.bad_lines.push_back({starts_at, fault_words(reason->fault, reason->n, false), reason->fault, reason->n});
  }
  return read;
}

Summary summarise(std::span<const Record> records) {
  Summary summary;
  std::map<std::string, std::size_t, std::less<>> row_of_note;
  for (const Record& record : records) {
    const auto [row, added] = row_of_note.try_emplace(record.note, summary.notes.size());
    if (added) {
      summary.notes.emplace_back();
      summary.notes.back().note = record.note;
    }
    count(record, summary.notes[row->second]);
    count(record, summary.all);
  }
  for (NoteSummary& note : summary.notes) most_often_first(note);
  most_often_first(summary.all);
  return summary;
}

std::vector<std::size_t> newest_first(std::span<const Record> records) {
  std::vector<std::int64_t> moments(records.size());
  for (std::size_t i = 0; i < moments.size(); ++i) moments[i] = moment_of(records[i].recorded_at);
  return largest_first(moments, true);
}

}  // namespace records
