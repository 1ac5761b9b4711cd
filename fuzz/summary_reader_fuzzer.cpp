// Any bytes as a file handed to --summary, read, counted and printed as the
// summary does. Checked: a line taken for a record is one the program could
// have written (its code is one of the 32, its answers and its advice are
// that code's), its note is text that cannot act on a terminal, every line
// is named at most once and in order, the counts add up to the records, and
// the printed table is code page 932 with no control byte but its line ends.
// Seeded (corpus/summary_reader) with files the program wrote (real_*: a
// day's, a joined pair, one whose last line was cut short before the next
// record), and with the faults the reader's tests name (bad_*, other_kind_*).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/encoding/cp932_utf8.h"
#include "console/encoding/utf8.h"
#include "evaluation/diagnosis.h"
#include "fuzz_support.h"
#include "records/csv_record.h"
#include "records/summary.h"
#include "records/summary_report.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_shown_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(text.data() + at, text.size() - at);
    if (decoded.verdict != console::utf8::Verdict::kComplete || console::utf8::is_control(decoded.code_point)) {
      return false;
    }
    at += decoded.length;
  }
  return true;
}

void check_is_writable(const records::Record& record) {
  const std::string text = record.answers.code_text();
  check(text.size() == evaluation::kQuestionCount);
  check(std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; }));
  for (std::size_t q = 0; q < text.size(); ++q) check(record.answers.felt(q) == (text[q] == '1'));
  const std::int64_t code = std::stoll(text);
  check(evaluation::GivenAnswers::of(code) == record.answers);
  check(record.advice == console::cp932_to_utf8(evaluation::first_advice_line(evaluation::diagnose(code))));
  check(is_shown_text(record.note));
}

// The header is line 1; each list names its lines in order, and no line is
// both a record and a bad line.
void check_lines(const records::RecordText& read) {
  std::vector<std::size_t> records;
  for (const records::Record& record : read.records) records.push_back(record.line);
  std::vector<std::size_t> bad;
  for (const records::BadLine& line : read.bad_lines) {
    check(!line.reason.empty());
    bad.push_back(line.line);
  }
  for (const std::vector<std::size_t>* lines : {&records, &bad}) {
    check(std::adjacent_find(lines->begin(), lines->end(), std::greater_equal<>()) == lines->end());
    check(lines->empty() || lines->front() >= 2);
  }
  std::vector<std::size_t> both;
  std::set_intersection(records.begin(), records.end(), bad.begin(), bad.end(), std::back_inserter(both));
  check(both.empty());
}

void check_counts(const records::NoteSummary& row, const std::vector<const records::Record*>& counted) {
  check(row.evaluations == static_cast<int>(counted.size()));
  for (std::size_t q = 0; q < row.felt.size(); ++q) {
    check(row.felt[q] ==
          std::count_if(counted.begin(), counted.end(), [q](const auto* r) { return r->answers.felt(q); }));
  }
  int advised = 0;
  for (std::size_t i = 0; i < row.advice.size(); ++i) {
    check(row.advice[i].count > 0);
    check(i == 0 || row.advice[i - 1].count >= row.advice[i].count);
    advised += row.advice[i].count;
  }
  check(advised == row.evaluations);
}

void check_summary(const std::vector<records::Record>& records) {
  const records::Summary summary = records::summarise(records);
  std::vector<const records::Record*> all;
  for (const records::Record& record : records) all.push_back(&record);
  check_counts(summary.all, all);
  for (std::size_t i = 0; i < summary.notes.size(); ++i) {
    std::vector<const records::Record*> of_note;
    for (const records::Record& record : records) {
      if (record.note == summary.notes[i].note) of_note.push_back(&record);
    }
    check(!of_note.empty());
    check(std::none_of(summary.notes.begin(), summary.notes.begin() + static_cast<std::ptrdiff_t>(i),
                       [&](const records::NoteSummary& before) { return before.note == summary.notes[i].note; }));
    check_counts(summary.notes[i], of_note);
  }

  std::vector<std::size_t> order = records::newest_first(records);
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) check(order[i] == i);

  const std::string report = records::summary_report(summary);
  check(fuzz_support::is_valid_cp932(report));
  check(std::none_of(report.begin(), report.end(),
                     [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<records::RecordText> read = records::read_records(text);
  if (!read) return 0;
  for (const records::Record& record : read->records) check_is_writable(record);
  check_lines(*read);
  check_summary(read->records);
  return 0;
}
