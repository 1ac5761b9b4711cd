// The emulator wrapper alone, fed bytes directly: what a test will read off
// the screen must match what a person would see on a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt_screen.h"

namespace e2e {
namespace {

struct ColourCase {
  const char* name;
  const char* bytes;
  int fg;
  int bg;
  bool bold;
};

const ColourCase kColourCases[] = {
    {"no SGR", "X", kDefaultColour, kDefaultColour, false},
    {"30 black", "\x1b[30mX", 0, kDefaultColour, false},
    {"31 red", "\x1b[31mX", 1, kDefaultColour, false},
    {"37 white", "\x1b[37mX", 7, kDefaultColour, false},
    {"bold does not brighten the number", "\x1b[1;33mX", 3, kDefaultColour, true},
    {"92 bright green", "\x1b[92mX", 10, kDefaultColour, false},
    {"256-colour palette", "\x1b[38;5;200mX", 200, kDefaultColour, false},
    {"39 resets foreground", "\x1b[31m\x1b[39mX", kDefaultColour, kDefaultColour, false},
    {"0 resets everything", "\x1b[1;35;42m\x1b[0mX", kDefaultColour, kDefaultColour, false},
    {"44 blue background", "\x1b[44mX", kDefaultColour, 4, false},
    {"foreground and background", "\x1b[36;41mX", 6, 1, false},
};

TEST(e2e_harness_screen, colour_numbers) {
  for (const auto& c : kColourCases) {
    SCOPED_TRACE(c.name);
    VtScreen s(25, 80);
    s.feed(c.bytes);
    const Cell cell = s.cell(1, 1);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
  }
}

TEST(e2e_harness_screen, colour_applies_only_to_cells_written_with_it) {
  VtScreen s(25, 80);
  s.feed("\x1b[31mAB\x1b[0mC");
  EXPECT_EQ(s.cell(1, 1).fg, 1);
  EXPECT_EQ(s.cell(1, 2).fg, 1);
  EXPECT_EQ(s.cell(1, 3).fg, kDefaultColour);
  EXPECT_EQ(s.cell(1, 4).text, " ");
  EXPECT_EQ(s.cell(1, 4).fg, kDefaultColour);
}

TEST(e2e_harness_screen, true_colour_reported_apart_from_palette) {
  VtScreen s(25, 80);
  s.feed("\x1b[38;2;1;2;3mX");
  EXPECT_EQ(s.cell(1, 1).fg, kRgbColour);
  EXPECT_EQ(s.cell(1, 1).fg_rgb, 0x010203u);
}

TEST(e2e_harness_screen, reverse_keeps_colours_unswapped) {
  VtScreen s(25, 80);
  s.feed("\x1b[7;32mX");
  EXPECT_TRUE(s.cell(1, 1).reverse);
  EXPECT_EQ(s.cell(1, 1).fg, 2);
  EXPECT_EQ(s.cell(1, 1).bg, kDefaultColour);
}

TEST(e2e_harness_screen, wide_character_takes_two_cells) {
  VtScreen s(25, 80);
  s.feed("A日B");
  EXPECT_EQ(s.row_text(1), "A日B");
  EXPECT_EQ(s.cell(1, 1).text, "A");
  EXPECT_EQ(s.cell(1, 2).text, "日");
  EXPECT_EQ(s.cell(1, 2).width, 2);
  EXPECT_EQ(s.cell(1, 3).text, "");
  EXPECT_EQ(s.cell(1, 3).width, 0);
  EXPECT_EQ(s.cell(1, 4).text, "B");
  EXPECT_EQ(s.cursor(), (Pos{1, 5}));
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
  s.feed("\x1b[1;80H日");
  EXPECT_EQ(s.cell(1, 80).text, " ");
  EXPECT_EQ(s.cell(2, 1).text, "日");
  EXPECT_EQ(s.row_text(2), "日");
}

TEST(e2e_harness_screen, utf8_split_across_writes) {
  VtScreen s(25, 80);
  const std::string text = "日本語";
  for (char byte : text) s.feed(std::string(1, byte));
  EXPECT_EQ(s.row_text(1), "日本語");
}

struct CursorCase {
  const char* bytes;
  Pos expected;
};

const CursorCase kCursorCases[] = {
    {"", {1, 1}},          {"abc", {1, 4}},        {"abc\r\n", {2, 1}},
    {"\x1b[5;10Hx", {5, 11}}, {"\x1b[25;80H", {25, 80}}, {"ab\bc", {1, 3}},
    {"\x1b[3;3H\x1b[H", {1, 1}},
};

TEST(e2e_harness_screen, cursor_position) {
  for (const auto& c : kCursorCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    VtScreen s(25, 80);
    s.feed(c.bytes);
    EXPECT_EQ(s.cursor(), c.expected);
  }
}

struct BellCase {
  const char* bytes;
  int bells;
};

// BEL also ends OSC strings; that one is no beep.
const BellCase kBellCases[] = {
    {"", 0}, {"\a", 1}, {"a\ab\a", 2}, {"\x1b]0;title\a", 0}, {"\x1b]2;x\x1b\\\a", 1},
};

TEST(e2e_harness_screen, bells_counted) {
  for (const auto& c : kBellCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    VtScreen s(25, 80);
    s.feed(c.bytes);
    EXPECT_EQ(s.bell_count(), c.bells);
  }
}

TEST(e2e_harness_screen, title_kept) {
  VtScreen s(25, 80);
  s.feed("\x1b]0;質問\a");
  EXPECT_EQ(s.title(), "質問");
}

struct RowCase {
  const char* bytes;
  const char* row1;
};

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
  EXPECT_THROW(s.row_text(0), std::out_of_range);
  EXPECT_THROW(s.row_text(26), std::out_of_range);
  EXPECT_THROW(s.cell(1, 81), std::out_of_range);
  EXPECT_THROW(s.cell(0, 1), std::out_of_range);
  EXPECT_NO_THROW(s.cell(25, 80));
  EXPECT_THROW(s.find_text(""), std::invalid_argument);
}

TEST(e2e_harness_screen, find_text_stays_within_a_row) {
  VtScreen s(25, 80);
  s.feed("\x1b[1;79Habcd");  // "ab" ends row 1, "cd" wraps to row 2
  EXPECT_EQ(s.find_text("ab"), (Pos{1, 79}));
  EXPECT_EQ(s.find_text("cd"), (Pos{2, 1}));
  EXPECT_EQ(s.find_text("abcd"), std::nullopt);
  EXPECT_EQ(s.find_text("zz"), std::nullopt);
}

TEST(e2e_harness_screen, find_text_reading_order_and_blanks) {
  VtScreen s(25, 80);
  s.feed("\x1b[3;10Hyes  no\x1b[2;40Hyes\x1b[25;1H  last");
  EXPECT_EQ(s.find_text("yes"), (Pos{2, 40}));
  EXPECT_EQ(s.find_text("yes  no"), (Pos{3, 10}));
  EXPECT_EQ(s.find_text("last"), (Pos{25, 3}));
}

TEST(e2e_harness_screen, lines_scrolled_off_are_kept) {
  VtScreen s(25, 80);
  for (int i = 1; i <= 30; ++i) s.feed("line " + std::to_string(i) + "\r\n");
  ASSERT_EQ(s.scrollback().size(), 6u);
  EXPECT_EQ(s.scrollback().front(), "line 1");
  EXPECT_EQ(s.scrollback().back(), "line 6");
  EXPECT_EQ(s.row_text(1), "line 7");
  EXPECT_EQ(s.row_text(24), "line 30");
}

TEST(e2e_harness_screen, alternate_screen) {
  VtScreen s(25, 80);
  s.feed("main");
  s.feed("\x1b[?1049h");
  EXPECT_TRUE(s.alt_screen());
  EXPECT_EQ(s.row_text(1), "");
  EXPECT_EQ(s.cursor(), (Pos{1, 5}));  // 1049 keeps the cursor where it was
  s.feed("\x1b[Halt");
  EXPECT_EQ(s.row_text(1), "alt");
  s.feed("\x1b[?1049l");
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(s.row_text(1), "main");
}

TEST(e2e_harness_screen, cursor_visibility) {
  VtScreen s(25, 80);
  EXPECT_TRUE(s.cursor_visible());
  s.feed("\x1b[?25l");
  EXPECT_FALSE(s.cursor_visible());
  s.feed("\x1b[?25h");
  EXPECT_TRUE(s.cursor_visible());
}

struct KeyCase {
  const char* modes;  // sent by the program first
  Key key;
  const char* bytes;
};

const KeyCase kKeyCases[] = {
    {"", Key::up, "\x1b[A"},
    {"\x1b[?1h", Key::up, "\x1bOA"},  // application cursor keys
    {"", Key::left, "\x1b[D"},
    {"", Key::enter, "\r"},
    {"", Key::backspace, "\x7f"},
    {"", Key::escape, "\x1b"},
    {"", Key::f1, "\x1bOP"},
    {"", Key::page_down, "\x1b[6~"},
};

TEST(e2e_harness_screen, keys_encoded_for_current_modes) {
  for (const auto& c : kKeyCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    VtScreen s(25, 80);
    std::string sent;
    s.set_reply_sink([&](std::string_view b) { sent.append(b); });
    s.feed(c.modes);
    s.press(c.key);
    EXPECT_EQ(sent, c.bytes);
  }
}

TEST(e2e_harness_screen, answers_cursor_position_query) {
  VtScreen s(25, 80);
  std::string sent;
  s.set_reply_sink([&](std::string_view b) { sent.append(b); });
  s.feed("\x1b[3;5H\x1b[6n");
  EXPECT_EQ(sent, "\x1b[3;5R");
}

TEST(e2e_harness_screen, dump_lists_rows_and_cursor) {
  VtScreen s(3, 10);
  s.feed("top\r\n\x1b[3;2Hx");
  EXPECT_EQ(s.dump(), " 1|top\n 2|\n 3| x\ncursor 3,3\n");
}

}  // namespace
}  // namespace e2e
