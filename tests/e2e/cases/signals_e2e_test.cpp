// Signals and job control from the user's side: what the screen and the
// terminal show after Ctrl-Z and "fg", and signals the program was started
// with ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "program.h"

namespace e2e {
namespace {

// Ctrl-Z in the middle of the advice being typed out. Meanwhile the shell
// writes on the screen below the line and leaves a colour of its own set;
// then "fg".
TEST(Suspend, FgGoesOnTypingWhereTheTextStoodInItsColour) {
  PtySession session(shipped_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  ASSERT_TRUE(session.wait_until(shows_advice_being_typed, kTypingOut)) << session.dump();
  session.send("\x1a");
  ASSERT_EQ(session.wait_stopped(), SIGTSTP) << session.dump();
  // On the advice's last line at the latest, so that the shell's lines go
  // between the advice's lines and nothing scrolls.
  ASSERT_LE(session.cursor().row, 13) << "stopped only after the advice was typed out\n" << session.dump();
  session.shell_writes("\n\x1b[31m$ fg\n");
  ASSERT_TRUE(session.wait_for_text("$ fg")) << session.dump();
  session.resume();
  ASSERT_TRUE(session.wait_until(at_return_prompt, kTypingOut)) << session.dump();
  for (const AdviceLine& line : kAllYesAdvice) {
    EXPECT_EQ(session.row_text(line.row), "    " + line.text);
    EXPECT_EQ(columns_not_in_colour(session, line.row, line.colour), std::vector<int>{}) << "row " << line.row;
  }
  EXPECT_EQ(columns_not_in_colour(session, 24, kYellow), std::vector<int>{});
}

// While the program is stopped the user changes the terminal at the shell
// (here the erase key, as `stty erase ^H` does); that is the mode to leave.
TEST(Suspend, TheModeSetAtTheShellMeanwhileIsTheOneGivenBack) {
  PtySession session(fast_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("\x1a");
  ASSERT_EQ(session.wait_stopped(), SIGTSTP) << session.dump();
  termios changed = session.stty_settings().raw();
  ASSERT_NE(changed.c_cc[VERASE], '\b');
  changed.c_cc[VERASE] = '\b';
  const TtyMode users_mode(changed);
  session.shell_stty(users_mode);
  session.resume();
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return !s.stty_settings().canonical(); }))
      << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  EXPECT_EQ(session.stty_settings(), users_mode) << "started with " << session.initial_stty();
}

// Started with hang-up and termination ignored, as under nohup or after a
// script's `trap '' HUP TERM`: they stay ignored, and the dialogue goes on.
TEST(Signals, IgnoredAtTheStartStayIgnored) {
  PtySession session(Launch{
      .path = "/bin/sh", .args = {"-c", "trap '' HUP TERM; exec \"$0\"", kFastProgram}, .env = {"LANG=C.UTF-8"}});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.kill(SIGHUP);
  session.kill(SIGTERM);
  // A handled signal would be taken before the program reads the next key.
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  EXPECT_EQ(session.row_text(10), "         ＭＳ－ＤＯＳに戻ります。");
}

}  // namespace
}  // namespace e2e
