// Signals and job control from the user's side: what the screen and the
// terminal show after Ctrl-Z and "fg", and signals the program was started
// with ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_state.h"
#include "program.h"
#include "screen_snapshot.h"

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
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return !s.stty_settings().canonical(); })) << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  EXPECT_EQ(session.stty_settings(), users_mode) << "started with " << session.initial_stty();
}

// An interactive bash on the terminal, as a user has it: job control, the
// terminal's own echo (no line editing), and "$ " for a prompt. "$MCEVAL"
// starts the program.
Launch interactive_bash() {
  return Launch{.path = "/bin/bash",
                .args = {"--norc", "--noprofile", "--noediting", "-i"},
                .env = {"LANG=C.UTF-8", "PS1=$ ", "MCEVAL=" + kFastProgram}};
}

// The shell waits at its prompt on the last row that holds anything.
bool at_shell_prompt(const PtySession& s) {
  const std::vector<int> rows = rows_with_text(s);
  return !rows.empty() && s.row_text(rows.back()) == "$" && s.cursor() == Pos{rows.back(), 3};
}

// The row that reads exactly so, or 0.
int row_reading(const PtySession& s, const std::string& text) {
  for (int row = 1; row <= s.screen().rows(); ++row) {
    if (s.row_text(row) == text) return row;
  }
  return 0;
}

// The one process the shell started, once it has.
pid_t shells_job(const PtySession& s) {
  std::ifstream children("/proc/" + std::to_string(s.pid()) + "/task/" + std::to_string(s.pid()) + "/children");
  pid_t job = 0;
  children >> job;
  return job;
}

struct JobPlace {
  std::string name;
  std::string keys;  // from the menu
  bool (*reached)(const PtySession&);
  // Typed at the shell while the program is stopped, if anything.
  std::string while_stopped = "";
};

void PrintTo(const JobPlace& c, std::ostream* os) { *os << c.name; }

class BackgroundThenForeground : public ::testing::TestWithParam<JobPlace> {};

// Ctrl-Z, "bg", "fg" under bash with -tostop (its default). In the
// background the program leaves the shell's terminal alone: its prompt and
// cursor stay where the shell put them, in the shell's colour. On "fg" the
// screen is whole again at once, before any key.
TEST_P(BackgroundThenForeground, LeaveTheShellItsScreenAndDrawTheProgramsAgainAtOnce) {
  PtySession session(interactive_bash());
  ASSERT_TRUE(session.wait_until(at_shell_prompt)) << session.dump();
  ASSERT_EQ(session.stty_settings().raw().c_lflag & TOSTOP, 0u) << "the shell's terminal has tostop";
  session.send("$MCEVAL\r");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(GetParam().keys);
  ASSERT_TRUE(session.wait_until(GetParam().reached)) << session.dump();
  const Snapshot before = snapshot(session);
  const pid_t job = shells_job(session);
  ASSERT_GT(job, 1);

  session.send("\x1a");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("Stopped") && at_shell_prompt(s); }))
      << session.dump();
  const std::string& command = GetParam().while_stopped;
  if (!command.empty()) {
    session.send(command + "\r");
    ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
      return row_reading(s, "$ " + command) > 0 && at_shell_prompt(s);
    })) << session.dump();
  }
  const long slept = voluntary_switches(job);
  session.send("bg\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) {
    return row_reading(s, "[1]+ $MCEVAL &") > 0 && at_shell_prompt(s);
  })) << session.dump();
  // Continued in the background, it has taken what came while it was
  // stopped and waited again, and again past a pause of the screen's (a
  // resize is drawn once it has settled): all it did there is on the screen.
  ASSERT_TRUE(session.wait_until([&](const PtySession&) {
    return process_state(job) == 'S' && voluntary_switches(job) >= slept + 3;
  })) << process_state(job);
  session.send("jobs\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("Running") && at_shell_prompt(s); }))
      << session.dump();
  const int bg_row = row_reading(session, "$ bg");
  ASSERT_GT(bg_row, 0) << session.dump();
  EXPECT_EQ(session.row_text(bg_row + 1), "[1]+ $MCEVAL &") << session.dump();
  EXPECT_EQ(session.row_text(bg_row + 2), "$ jobs") << session.dump();
  EXPECT_TRUE(session.row_text(bg_row + 3).starts_with("[1]+  Running")) << session.dump();
  EXPECT_EQ(session.cursor(), (Pos{bg_row + 4, 3})) << session.dump();
  for (int row = bg_row; row <= bg_row + 4; ++row) {
    EXPECT_EQ(columns_not_in_colour(session, row, kDefaultColour), std::vector<int>{}) << "row " << row;
  }

  session.send("fg\r");
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  EXPECT_FALSE(session.stty_settings().canonical());
  // Still taking keys: the break key gives the shell its prompt back.
  session.send("\x03");
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) {
    return process_state(job) == '?' && s.row_text(s.cursor().row).ends_with("$");
  })) << session.dump();
}

INSTANTIATE_TEST_SUITE_P(Places, BackgroundThenForeground,
                         ::testing::Values(JobPlace{"AtTheMenu", "", at_menu_prompt},
                                           JobPlace{"InAQuestion", "2", at_question},
                                           // A window resized just before the stop: the
                                           // screen is due to be drawn again.
                                           JobPlace{"ResizedAtTheMenu", "", at_menu_prompt, "kill -WINCH %1"}),
                         [](const auto& info) { return info.param.name; });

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
