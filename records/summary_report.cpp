#include "records/summary_report.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "console/encoding/cp932_table.h"
#include "console/encoding/cp932_utf8.h"
#include "console/encoding/utf8.h"

namespace records {

namespace {

constexpr std::string_view kNoteHeading = "note";
constexpr std::string_view kEvaluationsHeading = "evaluations";
constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kAdviceIndent = "  ";
constexpr std::string_view kCutMark = "...";

// Text in the report's encoding and the columns it takes.
struct Shown {
  std::string text;
  std::size_t width = 0;
  bool plain = false;   // every character beyond ASCII escaped
  bool quoted = false;  // set apart in double quotes
  void add(std::string_view bytes, std::size_t columns) {
    text += bytes;
    width += columns;
  }
};

// Characters that show nothing of their own, or move what comes after:
// format characters (zero-width, direction marks and overrides, the byte
// order mark), combining marks, and the separators of lines and pages.
bool shows_nothing(char32_t c) {
  constexpr std::array<std::pair<char32_t, char32_t>, 14> kRanges = {{
      {0x00AD, 0x00AD},
      {0x0300, 0x036F},
      {0x061C, 0x061C},
      {0x115F, 0x1160},
      {0x180E, 0x180E},
      {0x1AB0, 0x1AFF},
      {0x1DC0, 0x1DFF},
      {0x200B, 0x200F},
      {0x2028, 0x202E},
      {0x2060, 0x206F},
      {0x20D0, 0x20FF},
      {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F},
      {0xFEFF, 0xFEFF},
  }};
  if (c >= 0xFFF0 && c <= 0xFFFF) return true;
  if (c >= 0xE0000) return true;  // tags, variation selectors, private use
  return std::any_of(kRanges.begin(), kRanges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// A character beyond code page 932 on a terminal: two columns where East
// Asian wide (CJK, Hangul, full-width forms, most emoji), one elsewhere.
std::size_t columns_of(char32_t c) {
  constexpr std::array<std::pair<char32_t, char32_t>, 11> kWide = {{
      {0x1100, 0x115F},
      {0x2E80, 0x303E},
      {0x3041, 0x33FF},
      {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF},
      {0xFF00, 0xFF60},
      {0x1F300, 0x1FAFF},
      {0x20000, 0x3FFFD},
  }};
  const bool wide =
      std::any_of(kWide.begin(), kWide.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
  return wide ? 2 : 1;
}

void escape(char32_t c, Shown& out) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (char32_t rest = c; rest != 0 || hex.empty(); rest >>= 4U) hex.insert(hex.begin(), kDigits[rest & 0xFU]);
  std::string text = "\\u{";
  text += hex;
  text += '}';
  out.add(text, text.size());
}

class Writer {
 public:
  Writer(ReportText text, const Shows& shows) : text_(text), shows_(shows) {}

  // A note as the table and the advice section show it; with plain, every
  // character beyond ASCII escaped. Only as many characters as fit in room.
  Shown note(std::string_view utf8, bool plain, std::size_t room = std::string::npos) const {
    Shown out;
    out.plain = plain;
    for (std::size_t i = 0; i < utf8.size();) {
      const console::utf8::Decoded decoded = console::utf8::decode(utf8.data() + i, utf8.size() - i);
      const bool whole = decoded.verdict == console::utf8::Verdict::kComplete;
      const std::size_t length = whole ? decoded.length : 1;
      Shown piece;
      if (whole) {
        character(decoded.code_point, utf8.substr(i, length), plain, piece);
      } else {
        escape(0xFFFD, piece);  // the reader lets none through
      }
      if (room != std::string::npos && out.width + piece.width > room) break;
      out.add(piece.text, piece.width);
      i += length;
    }
    return out;
  }

  // Text the program wrote itself (the advice), in the report's encoding.
  std::string own(std::string_view utf8) const {
    return text_ == ReportText::kUtf8 ? std::string(utf8) : console::utf8_to_cp932(utf8);
  }

 private:
  void character(char32_t c, std::string_view utf8, bool plain, Shown& out) const {
    if (c == '\\') {
      out.add("\\\\", 2);
      return;
    }
    if (c < 0x80) {
      out.add(utf8, 1);
      return;
    }
    if (plain || shows_nothing(c) || (shows_ && !shows_(c))) {
      escape(c, out);
      return;
    }
    std::string cp932;
    const bool in_cp932 = console::cp932::append_bytes(c, cp932);
    if (text_ == ReportText::kUtf8) {
      out.add(utf8, in_cp932 ? cp932.size() : columns_of(c));
    } else if (in_cp932) {
      out.add(cp932, cp932.size());
    } else {
      escape(c, out);
    }
  }

  ReportText text_;
  const Shows& shows_;
};

// In double quotes where it would read as one of the report's own rows, or
// where spaces or quotes at its ends would not be seen for what they are.
void set_apart(Shown& label) {
  const std::string_view text = label.text;
  const bool quoted = text == kNoNote || text == kAllNotes || text.starts_with(' ') || text.ends_with(' ') ||
                      text.starts_with('"') || text.ends_with('"');
  if (!quoted) return;
  label.text.insert(label.text.begin(), '"');
  label.text += '"';
  label.width += 2;
  label.quoted = true;
}

// Each note's label, the no-note's being kNoNote.
std::vector<Shown> labels_for(const Summary& summary, const Writer& writer) {
  std::vector<Shown> labels;
  std::map<std::string, std::vector<std::size_t>, std::less<>> by_text;
  for (std::size_t i = 0; i < summary.notes.size(); ++i) {
    const std::string& note = summary.notes[i].note;
    Shown label;
    if (note.empty()) {
      label.add(kNoNote, kNoNote.size());
    } else {
      label = writer.note(note, false);
      set_apart(label);
    }
    by_text[label.text].push_back(i);
    labels.push_back(std::move(label));
  }
  // Notes that differ but read the same (a character the output shows as
  // another's): each with every character beyond ASCII escaped.
  for (const auto& [text, rows] : by_text) {
    if (rows.size() < 2) continue;
    for (const std::size_t row : rows) {
      if (summary.notes[row].note.empty()) continue;
      labels[row] = writer.note(summary.notes[row].note, true);
      set_apart(labels[row]);
    }
  }
  return labels;
}

// The label as the table shows it: no wider than its column, cut where a
// character ends and marked.
Shown in_column(const Shown& label, const Writer& writer, std::string_view note) {
  if (label.width <= kNoteColumn) return label;
  const std::size_t quote = label.quoted ? 1 : 0;
  const Shown kept = writer.note(note, label.plain, kNoteColumn - kCutMark.size() - quote);
  Shown cut;
  if (label.quoted) cut.add("\"", 1);
  cut.add(kept.text, kept.width);
  cut.add(kCutMark, kCutMark.size());
  return cut;
}

void pad_right(std::string& line, const Shown& text, std::size_t width) {
  line += text.text;
  line.append(width - std::min(width, text.width), ' ');
}

void pad_left(std::string& line, std::string_view text, std::size_t width) {
  line.append(width - std::min(width, text.size()), ' ');
  line += text;
}

Shown ascii(std::string_view text) {
  Shown shown;
  shown.add(text, text.size());
  return shown;
}

struct Columns {
  std::size_t note = kNoteHeading.size();
  std::size_t evaluations = kEvaluationsHeading.size();
  std::size_t answer = 2;  // "q1"
};

Columns columns_for(const Summary& summary, const std::vector<Shown>& cells) {
  Columns columns;
  columns.note = std::max(columns.note, kAllNotes.size());
  for (const Shown& cell : cells) columns.note = std::max(columns.note, cell.width);
  // The over-all row holds the largest count of every column.
  columns.evaluations = std::max(columns.evaluations, std::to_string(summary.all.evaluations).size());
  for (const int felt : summary.all.felt) columns.answer = std::max(columns.answer, std::to_string(felt).size());
  return columns;
}

std::string table_row(const Columns& columns, const Shown& note, std::string_view evaluations,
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

std::string count_row(const Columns& columns, const Shown& note, const NoteSummary& counts) {
  std::array<std::string, evaluation::kQuestionCount> felt;
  for (std::size_t q = 0; q < felt.size(); ++q) felt[q] = std::to_string(counts.felt[q]);
  return table_row(columns, note, std::to_string(counts.evaluations), felt);
}

std::string advice_block(const Shown& note, const NoteSummary& counts, const Writer& writer) {
  std::string block = note.text;
  block += '\n';
  std::size_t width = 1;
  for (const AdviceCount& advice : counts.advice) width = std::max(width, std::to_string(advice.count).size());
  for (const AdviceCount& advice : counts.advice) {
    block += kAdviceIndent;
    pad_left(block, std::to_string(advice.count), width);
    block += kColumnGap;
    block += writer.own(advice.advice);
    block += '\n';
  }
  return block;
}

}  // namespace

std::string summary_report(const Summary& summary, ReportText text, const Shows& shows) {
  const Writer writer(text, shows);
  const std::vector<Shown> labels = labels_for(summary, writer);
  std::vector<Shown> cells;
  cells.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) cells.push_back(in_column(labels[i], writer, summary.notes[i].note));
  const Columns columns = columns_for(summary, cells);
  std::array<std::string, evaluation::kQuestionCount> questions;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    questions[q] = 'q';
    questions[q] += std::to_string(q + 1);
  }
  std::string report = table_row(columns, ascii(kNoteHeading), kEvaluationsHeading, questions);
  for (std::size_t i = 0; i < cells.size(); ++i) report += count_row(columns, cells[i], summary.notes[i]);
  // A rule sets the over-all row apart from the notes.
  const std::size_t width = columns.note + kColumnGap.size() + columns.evaluations +
                            evaluation::kQuestionCount * (kColumnGap.size() + columns.answer);
  report.append(width, '-');
  report += '\n';
  report += count_row(columns, ascii(kAllNotes), summary.all);
  // Each note's advice under it, a blank line before each.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    report += '\n';
    report += advice_block(labels[i], summary.notes[i], writer);
  }
  report += '\n';
  report += advice_block(ascii(kAllNotes), summary.all, writer);
  return report;
}

}  // namespace records
