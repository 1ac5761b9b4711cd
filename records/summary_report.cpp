/*
 * Lays the counts out as one CP932 string: a table with a row for each note, a rule, the over-all
 * row, then a block of advice counts for each note and for all. Column widths are measured over
 * the whole summary before the first row is made, and every row is built from them. Notes and
 * advice are converted before they are measured, because a CP932 character takes as many bytes as
 * terminal columns, which lets size() serve as the width.
 */
#include "records/summary_report.h"

#include <algorithm>

#include "console/encoding/cp932_table.h"
#include "console/encoding/utf8.h"

namespace records {

namespace {

constexpr std::string_view kNoteHeading = "note";
constexpr std::string_view kEvaluationsHeading = "evaluations";
constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kAdviceIndent = "  ";

std::string label(const NoteSummary& note) {
  return note.note.empty() ? std::string(kNoNote) : utf8_to_cp932(note.note);
}

// The min keeps the unsigned subtraction from wrapping: text longer than the width is added whole,
// with no padding.
void pad_right(std::string& line, std::string_view text, std::size_t width) {
  line += text;
  line.append(width - std::min(width, text.size()), ' ');
}

void pad_left(std::string& line, std::string_view text, std::size_t width) {
  line.append(width - std::min(width, text.size()), ' ');
  line += text;
}

struct Columns {
  std::size_t note = kNoteHeading.size();
  std::size_t evaluations = kEvaluationsHeading.size();
  std::size_t answer = 2;  // "q1"
};

Columns columns_for(const Summary& summary) {
  Columns columns;
  columns.note = std::max(columns.note, kAllNotes.size());
  // Measures the label, not the UTF-8 note: a kanji is three bytes there but two in CP932, and an
  // empty note is shown as kNoNote.
  for (const NoteSummary& note : summary.notes) columns.note = std::max(columns.note, label(note).size());
  // The over-all row holds the largest count of every column.
  columns.evaluations = std::max(columns.evaluations, std::to_string(summary.all.evaluations).size());
  // All answer columns share one width: a largest count of 120 makes each of them 3 wide.
  for (const int felt : summary.all.felt) columns.answer = std::max(columns.answer, std::to_string(felt).size());
  return columns;
}

std::string table_row(const Columns& columns, std::string_view note, std::string_view evaluations,
                      const std::array<std::string, evaluation::kQuestionCount>& answers) {
  std::string line;
  pad_right(line, note, columns.note);
  line += kColumnGap;
  pad_left(line, evaluations, columns.evaluations);
  for (const std::string& answer : answers) {
    line += kColumnGap;
    pad_left(line, answer, columns.answer);
  }
  line += '\n';
  return line;
}

std::string count_row(const Columns& columns, std::string_view note, const NoteSummary& counts) {
  std::array<std::string, evaluation::kQuestionCount> felt;
  for (std::size_t q = 0; q < felt.size(); ++q) felt[q] = std::to_string(counts.felt[q]);
  return table_row(columns, note, std::to_string(counts.evaluations), felt);
}

// Counts are right-aligned within this block alone: 12 and 3 give a width of 2, so the 3 gets a
// space before it. With no advice, only the name line is left.
std::string advice_block(std::string_view note, const NoteSummary& counts) {
  std::string block(note);
  block += '\n';
  std::size_t width = 1;
  for (const AdviceCount& advice : counts.advice) width = std::max(width, std::to_string(advice.count).size());
  for (const AdviceCount& advice : counts.advice) {
    block += kAdviceIndent;
    pad_left(block, std::to_string(advice.count), width);
    block += kColumnGap;
    block += utf8_to_cp932(advice.advice);
    block += '\n';
  }
  return block;
}

}  // namespace

// Gives one '?' for each byte that does not decode, but a single '?' for a whole character that
// CP932 lacks, such as a four-byte emoji.
std::string utf8_to_cp932(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(utf8.data() + i, utf8.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) {
      out += '?';
      ++i;
      continue;
    }
    if (!console::cp932::append_bytes(decoded.code_point, out)) out += '?';
    i += decoded.length;
  }
  return out;
}

std::string summary_report(const Summary& summary) {
  const Columns columns = columns_for(summary);
  std::array<std::string, evaluation::kQuestionCount> questions;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    questions[q] = 'q';
    questions[q] += std::to_string(q + 1);
  }
  std::string report = table_row(columns, kNoteHeading, kEvaluationsHeading, questions);
  for (const NoteSummary& note : summary.notes) report += count_row(columns, label(note), note);
  // A rule sets the over-all row apart from a note that reads the same.
  const std::size_t width = report.find('\n');
  // So far the report's first line is the heading, so the position of its line feed is the table's
  // width in bytes.
  report.append(width, '-');
  report += '\n';
  report += count_row(columns, kAllNotes, summary.all);
  // Each note's advice under it, a blank line before each.
  for (const NoteSummary& note : summary.notes) {
    report += '\n';
    report += advice_block(label(note), note);
  }
  report += '\n';
  report += advice_block(kAllNotes, summary.all);
  return report;
}

}  // namespace records
