// The screen survives what real terminals do to it: a window made smaller
// and larger again, a shell that clears it while the program is suspended, a
// stop the program had no say in, and a paste far larger than the terminal's
// input buffer.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Every answer "1": the advice with yellow and white lines.
const std::string kAllAffirmative = "21\r1\r1\r1\r1";

// Everything a person sees: each cell with its colours, and the cursor.
struct Snapshot {
  int rows = 0;
  int columns = 0;
  std::vector<Cell> cells;
  Pos cursor;
};

Snapshot snapshot(const PtySession& s) {
  Snapshot shot{s.screen().rows(), s.screen().cols(), {}, s.cursor()};
  for (int row = 1; row <= shot.rows; ++row) {
    for (int column = 1; column <= shot.columns; ++column) shot.cells.push_back(s.cell(row, column));
  }
  return shot;
}

// The right half of a wide character shows its left half; the emulator keeps
// there whatever colours the cell had before, which nobody sees.
bool looks_the_same(const Cell& a, const Cell& b) {
  if (a.width == 0 || b.width == 0) return a.width == b.width;
  return a.text == b.text && a.width == b.width && a.fg == b.fg && a.bg == b.bg;
}

// The first difference from what the screen showed, or "" for none. Only
// the window's part of a larger snapshot is compared, and a wide character
// cut by the window's edge is expected blank.
std::string difference(const PtySession& s, const Snapshot& before) {
  const int rows = s.screen().rows();
  const int columns = s.screen().cols();
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell expected = before.cells[static_cast<std::size_t>((row - 1) * before.columns + column - 1)];
      if (expected.width == 2 && column == columns) expected = Cell{.fg = expected.fg, .bg = expected.bg};
      const Cell shown = s.cell(row, column);
      if (!looks_the_same(shown, expected)) {
        std::ostringstream out;
        out << "row " << row << " column " << column << ": shows \"" << shown.text << "\" fg " << shown.fg
            << ", was \"" << expected.text << "\" fg " << expected.fg;
        return out.str();
      }
    }
  }
  const Pos cursor{std::min(before.cursor.row, rows), std::min(before.cursor.col, columns)};
  if (s.cursor() != cursor) {
    std::ostringstream out;
    out << "cursor at " << s.cursor() << ", was " << cursor;
    return out.str();
  }
  return "";
}

bool shows(const PtySession& s, const Snapshot& before) { return difference(s, before).empty(); }

// The screen of a run that was left alone, at the return prompt after the
// advice that kAllAffirmative gives.
Snapshot undisturbed_advice_screen() {
  PtySession session(fast_program());
  EXPECT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllAffirmative);
  EXPECT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  return snapshot(session);
}

// The program's terminal as another process on it sees it (a shell, while
// the program is stopped): opened by the test without becoming its own.
bool blank(const PtySession& s) { return rows_with_text(s).empty(); }

void expect_ends_with_status_zero_and_the_mode(PtySession& session, const TtyMode& mode) {
  const auto status = session.wait_exit(30s);
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), mode);
}

TEST(Resize, AtAPromptTheSmallWindowShowsWhatFitsAndTheLargeOneAllOfIt) {
  const Snapshot before = undisturbed_advice_screen();
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllAffirmative);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  ASSERT_EQ(difference(session, before), "");

  session.resize(10, 40);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n" << session.dump();
  session.resize(kRows, kColumns);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n" << session.dump();

  // Still at the prompt, and "m" goes back to the menu.
  session.send("m");
  EXPECT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
}

TEST(Resize, WhileTheAdviceIsTypedOutItEndsAsIfNothingHappened) {
  const Snapshot after = undisturbed_advice_screen();
  // The shipped program, so that the advice takes seconds to type out.
  PtySession session(Launch{.path = kShippedProgram, .env = {"LANG=C.UTF-8"}});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllAffirmative);
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.row_text(5).size() > 8; }, 30s))
      << session.dump();

  session.resize(10, 40);
  // The program draws what fits (an erase to the end of a row is the one
  // thing the dialogue itself never writes), then types on into the small
  // window for a while: the advice takes seconds more.
  const std::size_t at_resize = session.raw_output().size();
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.raw_output().find("\x1b[K", at_resize) != std::string::npos;
  })) << session.dump();
  const std::size_t drawn = session.raw_output().size();
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.raw_output().size() > drawn + 40; }))
      << session.dump();

  session.resize(kRows, kColumns);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, after); }, 30s))
      << difference(session, after) << "\n" << session.dump();
}

TEST(Suspend, ClearedWhileSuspendedTheAdviceIsWholeAgainAfterFg) {
  PtySession session(fast_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllAffirmative);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  const Snapshot before = snapshot(session);

  session.send("\x1a");
  ASSERT_TRUE(session.wait_stopped()) << session.dump();
  // What "clear" writes.
  session.shell_writes("\x1b[H\x1b[2J\x1b[3J");
  ASSERT_TRUE(session.wait_until(blank)) << session.dump();
  session.resume();
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n" << session.dump();

  session.send("m");
  EXPECT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("\x03");
  expect_ends_with_status_zero_and_the_mode(session, session.initial_stty());
}

// SIGSTOP gives the program no chance to put the terminal back; the shell
// takes it over in its own mode, here with a setting of its own changed, and
// writes its line. After "fg" single keys are taken again, the screen is
// whole, and the shell's mode is the one given back at the end.
TEST(Stop, AfterAStopAndFgSingleKeysAreTakenAgainAndTheScreenIsWhole) {
  PtySession session(fast_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const Snapshot before = snapshot(session);

  session.kill(SIGSTOP);
  ASSERT_EQ(session.wait_stopped(), SIGSTOP) << session.dump();
  termios shells_mode = session.initial_stty().raw();
  shells_mode.c_lflag ^= ECHOCTL;
  const TtyMode shell(shells_mode);
  session.shell_stty(shell);
  session.shell_writes("\r\n[1]+  Stopped                 mceval\r\n$ fg\r\nmceval\r\n");
  ASSERT_TRUE(session.wait_for_text("Stopped")) << session.dump();

  session.resume();
  EXPECT_TRUE(session.wait_until([](const PtySession& s) { return !s.stty_settings().canonical(); }))
      << session.stty_settings();
  EXPECT_EQ(session.stty_settings().raw().c_lflag & ECHO, 0u);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n" << session.dump();

  // One key, no Enter: the table.
  session.send("1");
  EXPECT_TRUE(session.wait_for_text("nとｷｰｲﾝ")) << session.dump();
  session.send("\x03");
  expect_ends_with_status_zero_and_the_mode(session, shell);
}

class Paste : public ::testing::TestWithParam<std::size_t> {};

// Each pasted key at the return prompt types the prompt out again, a third
// of a second a key; the break key after them must not wait for that.
TEST_P(Paste, AtTheReturnPromptTheBreakKeyAfterItStillEndsTheProgram) {
  PtySession session(Launch{.path = kShippedProgram, .env = {"LANG=C.UTF-8"}});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("21\r0\r0\r0\r0");
  ASSERT_TRUE(session.wait_until(at_return_prompt, 30s)) << session.dump();

  ASSERT_NO_THROW(session.send(std::string(GetParam(), 'x'), 60s)) << "the paste was not taken in";
  session.send("\x03", 60s);
  expect_ends_with_status_zero_and_the_mode(session, session.initial_stty());
}

// 100 KB, and more than the program keeps of typed-ahead keys.
INSTANTIATE_TEST_SUITE_P(Sizes, Paste, ::testing::Values(100 * 1024, 3 * 1024 * 1024 / 2),
                         [](const auto& info) { return std::to_string(info.param / 1024) + "KiB"; });

}  // namespace
}  // namespace e2e
