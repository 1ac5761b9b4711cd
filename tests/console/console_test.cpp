// The console operations as the application relies on them, through the
// scripted console.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/scripted_console.h"
#include "script.h"

namespace {

using console::ScriptedConsole;

// The row and column go to move_cursor as they stand, and bytes is the whole output expected from
// that one call.
struct CursorCase {
  int row;
  int column;
  std::string bytes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << "row " << c.row << " column " << c.column; }

class MoveCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(MoveCursor, WritesTheSequenceForThePlace) {
  ScriptedConsole console("");
  console.move_cursor(GetParam().row, GetParam().column);
  EXPECT_EQ(console.output(), GetParam().bytes);
}

// A zero in both places gives the short form ESC [ H, but a zero in one place is still written
// out: row 0, column 5 gives ESC [ 0;5H.
INSTANTIATE_TEST_SUITE_P(Places, MoveCursor,
                         ::testing::Values(CursorCase{20, 10, "\x1b[20;10H"}, CursorCase{23, 0, "\x1b[23;0H"},
                                           CursorCase{0, 0, "\x1b[H"}, CursorCase{0, 5, "\x1b[0;5H"},
                                           CursorCase{24, 5, "\x1b[24;5H"}, CursorCase{1, 1, "\x1b[1;1H"}));

// One comparison at the end covers the run, so the calls and the expected string must keep the
// same order. Byte 0x82 comes out raw, without conversion.
TEST(ConsoleOperations, WriteTheirControlSequences) {
  ScriptedConsole console("");
  console.clear_screen();
  console.set_text_attribute(33);
  console.set_text_attribute(0);
  console.write_char(7);
  console.write_char(27);
  console.write_char(0x82);
  console.new_line();
  console.write_text("a\tb");
  EXPECT_EQ(console.output(), std::string("\x1b[2J\x1b[33m\x1b[0m\x07\x1b\x82\r\na\tb"));
}

TEST(ConsoleOperations, EachOperationHandsItsOutputOverOnce) {
  ScriptedConsole console("");
  console.clear_screen();
  console.move_cursor(20, 10);
  console.set_text_attribute(33);
  console.write_text("a long text of many bytes");
  console.new_line();
  // Five calls, five emits: the 25 bytes of text count once, not per byte.
  EXPECT_EQ(console.emits(), 5u);
}

TEST(ReadNonblankKey, PassesOverExactlyTheBlankBytesAndStillEchoesThem) {
  for (int byte = 0; byte < 256; ++byte) {
    // The break key ends the run instead of coming back as a key, so it has no result to compare.
    if (byte == console::kBreakKey) continue;
    const bool blank = testing_support::is_passed_over(byte);
    // The brace form builds two characters even for byte 0, where a C string would end.
    ScriptedConsole console(std::string{static_cast<char>(byte), 'x'});
    const int key = console.read_nonblank_key();
    EXPECT_EQ(key, blank ? 'x' : byte) << "byte " << byte;
    // After a nonblank byte the 'x' stays unread, so it is not echoed.
    const std::string echoed = blank ? std::string{static_cast<char>(byte), 'x'} : std::string{static_cast<char>(byte)};
    EXPECT_EQ(console.output(), echoed) << "byte " << byte;
  }
}

TEST(ScriptedConsole, TellsHowTheProgramEnded) {
  struct Case {
    std::string keys;
    ScriptedConsole::Ending ending;
  };
  for (const Case& c : {Case{"", ScriptedConsole::Ending::InputEnded},
                        Case{std::string{console::kBreakKey}, ScriptedConsole::Ending::BreakKey},
                        Case{"e", ScriptedConsole::Ending::Program}}) {
    ScriptedConsole console(c.keys);
    // The loop has no exit of its own: end of input, the break key or end_program must leave it,
    // or run would hang.
    console.run([](console::Console& cons) {
      for (;;) {
        if (cons.read_key() == 'e') cons.end_program(0);
      }
    });
    EXPECT_EQ(console.ending(), c.ending);
    EXPECT_EQ(console.exit_status(), 0);
  }
}

TEST(CounterTable, KeepsEachOfItsThirtyTwoCellsAndNothingOutside) {
  ScriptedConsole console("");
  // The values differ from cell to cell and none is 0: cell 0 holds -7, cell 1 holds 993.
  for (int i = 0; i < 32; ++i) console.set_counter(i, 1000 * i - 7);
  // These writes come after the filling, so one that strayed into a real cell would show in the
  // loop below.
  console.set_counter(-1, 99);
  console.set_counter(32, 99);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(console.get_counter(i), 1000 * i - 7);
  EXPECT_EQ(console.get_counter(-1), 0);
  EXPECT_EQ(console.get_counter(32), 0);
}

}  // namespace
