// The emulator wrapper alone, fed bytes directly: what a test reads off the
// screen must match what a person would see on a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "vt_screen.h"

namespace e2e {
namespace {

// Feeds byte strings straight into a VtScreen and compares what its queries report with
// hand-worked values, with no program or pty involved. The tables pair input bytes with an
// expected colour, width, cursor or row, and a loop runs each entry on a newly built screen, so no
// colour, cursor or text carries over between cases. Positions are 1-based throughout, and
// SCOPED_TRACE names the failing entry.
struct ColourCase {
  const char* name;
  const char* bytes;
  int fg;
  int bg;
};

// Black is index 0 while an unset colour is kDefaultColour, -1, so the two stay distinguishable.
const ColourCase kColourCases[] = {
    {"no SGR", "X", kDefaultColour, kDefaultColour},
    {"30 black", "\x1b[30mX", 0, kDefaultColour},
    {"32 green", "\x1b[32mX", 2, kDefaultColour},
    {"37 white", "\x1b[37mX", 7, kDefaultColour},
    {"39 resets foreground", "\x1b[31m\x1b[39mX", kDefaultColour, kDefaultColour},
    {"0 resets everything", "\x1b[35;42m\x1b[0mX", kDefaultColour, kDefaultColour},
    {"foreground and background", "\x1b[36;41mX", 6, 1},
};

// A terminal brackets a paste only while the program has asked it to.
TEST(e2e_harness_screen, paste_brackets_as_asked) {
  VtScreen s(25, 80);
  // Empty because mode 2004 has not been switched on yet; the call writes to and drains libvterm's
  // output buffer without touching the screen.
  EXPECT_EQ(s.paste_bracket(true), "");
  s.feed("\x1b[?2004h");
  EXPECT_EQ(s.paste_bracket(true), "\x1b[200~");
  EXPECT_EQ(s.paste_bracket(false), "\x1b[201~");
  s.feed("\x1b[?2004l");
  EXPECT_EQ(s.paste_bracket(false), "");
}

TEST(e2e_harness_screen, colour_numbers) {
  for (const auto& c : kColourCases) {
    SCOPED_TRACE(c.name);
    VtScreen s(25, 80);
    s.feed(c.bytes);
    const Cell cell = s.cell(1, 1);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
  }
}

TEST(e2e_harness_screen, colour_applies_only_to_cells_written_with_it) {
  VtScreen s(25, 80);
  s.feed("\x1b[31mAB\x1b[0mC");
  EXPECT_EQ(s.cell(1, 2).fg, 1);
  EXPECT_EQ(s.cell(1, 3).fg, kDefaultColour);
  // Column 4 was never written, so it reads as a blank in the default colour.
  EXPECT_EQ(s.cell(1, 4).text, " ");
  EXPECT_EQ(s.cell(1, 4).fg, kDefaultColour);
}

TEST(e2e_harness_screen, wide_character_takes_two_cells) {
  VtScreen s(25, 80);
  s.feed("A日B");
  EXPECT_EQ(s.row_text(1), "A日B");
  EXPECT_EQ(s.cell(1, 2).text, "日");
  EXPECT_EQ(s.cell(1, 2).width, 2);
  EXPECT_EQ(s.cell(1, 3).text, "");
  EXPECT_EQ(s.cell(1, 3).width, 0);
  EXPECT_EQ(s.cell(1, 4).text, "B");
  EXPECT_EQ(s.cursor(), (Pos{1, 5}));
  // Columns are cells, not bytes: B is at byte offset 4 after the three bytes of 日, and find_text
  // maps that offset back to column 4.
  EXPECT_EQ(s.find_text("B"), (Pos{1, 4}));
  EXPECT_EQ(s.find_text("日B"), (Pos{1, 2}));
}

struct WidthCase {
  const char* text;
  int width;
};

// Widths as libvterm assigns them. East Asian "ambiguous" characters such as
// ○ and ─ are narrow here, as in a terminal set up for a Western locale.
const WidthCase kWidthCases[] = {
    {"日", 2}, {"あ", 2}, {"ア", 2}, {"１", 2}, {"。", 2}, {"ｱ", 1}, {"A", 1}, {"○", 1}, {"─", 1},
};

TEST(e2e_harness_screen, character_widths) {
  for (const auto& c : kWidthCases) {
    SCOPED_TRACE(c.text);
    VtScreen s(25, 80);
    s.feed(c.text);
    EXPECT_EQ(s.cell(1, 1).text, c.text);
    EXPECT_EQ(s.cell(1, 1).width, c.width);
    EXPECT_EQ(s.cursor(), (Pos{1, 1 + c.width}));
  }
}

TEST(e2e_harness_screen, wide_character_that_does_not_fit_moves_to_next_row) {
  VtScreen s(25, 80);
  // Only one cell is left at column 80, so the character wraps whole and that cell stays blank.
  s.feed("\x1b[1;80H日");
  EXPECT_EQ(s.cell(1, 80).text, " ");
  EXPECT_EQ(s.row_text(2), "日");
}

TEST(e2e_harness_screen, utf8_split_across_writes) {
  VtScreen s(25, 80);
  // Nine calls of one byte each; the decoder must hold an unfinished character between them.
  for (const char byte : std::string("日本語")) s.feed(std::string(1, byte));
  EXPECT_EQ(s.row_text(1), "日本語");
}

// A literal such as "\x1b" "7" is split because a hex escape would otherwise swallow the 7 as
// another digit.
struct CursorCase {
  const char* bytes;
  Pos expected;
};

// clang-format off
const CursorCase kCursorCases[] = {
    {"", {1, 1}},
    {"abc\r\n", {2, 1}},
    {"\x1b[5;10Hx", {5, 11}},
    {"\x1b[3;3H\x1b[H", {1, 1}},
    {"\x1b[4;4H\x1b" "7\x1b[9;9H\x1b" "8", {4, 4}},  // saved and restored in the terminal
};
// clang-format on

TEST(e2e_harness_screen, cursor_position) {
  for (const auto& c : kCursorCases) {
    // PrintToString escapes the control bytes, so a failure message does not drive the reader's
    // terminal.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    VtScreen s(25, 80);
    s.feed(c.bytes);
    EXPECT_EQ(s.cursor(), c.expected);
  }
}

TEST(e2e_harness_screen, bells_counted) {
  VtScreen s(25, 80);
  s.feed("a\ab\a");
  EXPECT_EQ(s.bell_count(), 2);
  EXPECT_EQ(s.row_text(1), "ab");
}

struct RowCase {
  const char* bytes;
  const char* row1;
};

// Written trailing blanks are trimmed like erased ones, while cells skipped by a cursor move come
// back as leading spaces.
const RowCase kRowCases[] = {
    {"ab   ", "ab"}, {"a  b", "a  b"}, {"abc\r\x1b[K", ""}, {"\x1b[1;5Hx", "    x"}, {"日 本", "日 本"},
};

TEST(e2e_harness_screen, row_text) {
  for (const auto& c : kRowCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    VtScreen s(25, 80);
    s.feed(c.bytes);
    EXPECT_EQ(s.row_text(1), c.row1);
  }
}

TEST(e2e_harness_screen, out_of_range_queries_throw) {
  VtScreen s(25, 80);
  EXPECT_THROW(s.row_text(26), std::out_of_range);
  EXPECT_THROW(s.cell(1, 81), std::out_of_range);
  EXPECT_THROW(s.cell(0, 1), std::out_of_range);
  EXPECT_NO_THROW(s.cell(25, 80));
  // An empty string would otherwise match at the first cell.
  EXPECT_THROW(s.find_text(""), std::invalid_argument);
}

TEST(e2e_harness_screen, find_text_reading_order_within_a_row) {
  VtScreen s(25, 80);
  s.feed("\x1b[3;10Hyes  no\x1b[2;40Hyes\x1b[1;79Habcd");  // "ab" ends row 1, "cd" wraps
  // The match on row 2 wins although row 3 was written first.
  EXPECT_EQ(s.find_text("yes"), (Pos{2, 40}));
  EXPECT_EQ(s.find_text("yes  no"), (Pos{3, 10}));
  EXPECT_EQ(s.find_text("cd"), (Pos{2, 1}));
  // Rows are searched one at a time, so text broken by a wrap is not found.
  EXPECT_EQ(s.find_text("abcd"), std::nullopt);
}

TEST(e2e_harness_screen, resize_keeps_what_fits) {
  VtScreen s(25, 80);
  s.feed("top\x1b[25;1Hbottom");
  s.resize(30, 100);
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.cols(), 100);
  EXPECT_EQ(s.row_text(1), "top");
  // This cell exists only after the resize, since bounds follow the current size.
  EXPECT_NO_THROW(s.cell(30, 100));
}

TEST(e2e_harness_screen, dump_lists_rows_and_cursor) {
  VtScreen s(3, 10);
  s.feed("top\r\n\x1b[3;2Hx");
  // Row numbers below 10 are padded to two places; x lands in column 2, leaving the cursor at
  // column 3.
  EXPECT_EQ(s.dump(), " 1|top\n 2|\n 3| x\ncursor 3,3\n");
}

}  // namespace
}  // namespace e2e
