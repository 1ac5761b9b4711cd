// Keys as terminals really send them, and ways out that terminals and shells
// really take: every Enter key, mouse reports, a break key that no signal can
// carry, a background job, a terminal that has stopped reading.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <ostream>
#include <string>

#include "pipe_run.h"
#include "program.h"

namespace e2e {
namespace {

// The fast program started by sh, so that the shell can set it up first.
Launch by_shell(const std::string& script) {
  return Launch{.path = "/bin/sh", .args = {"-c", script, kFastProgram}, .env = {"LANG=C.UTF-8"}};
}

bool at_question_two(const PtySession& s) { return at_question(s) && s.row_text(8).starts_with("    ２．"); }

// One key as a terminal sends it.
struct SentKey {
  std::string name;
  std::string bytes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SentKey& c, std::ostream* os) { *os << c.name; }

class EnterKeys : public ::testing::TestWithParam<SentKey> {};

TEST_P(EnterKeys, GoOnToTheNextQuestion) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("21");
  ASSERT_TRUE(session.wait_for_text(kNextQuestionPrompt)) << session.dump();
  session.send(GetParam().bytes);
  ASSERT_TRUE(session.wait_until(at_question_two)) << session.dump();
}

// At a question the Enter keys are passed over, each echoed as Enter is:
// back to the start of the row, never a new line that scrolls the question.
// A wrong key after them gives up the questionnaire, leaving it on the screen.
TEST_P(EnterKeys, AtAQuestionLeaveTheQuestionWhereItStands) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  const std::string question = session.row_text(8);
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += GetParam().bytes;
  session.send(keys + "x");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  EXPECT_EQ(session.row_text(8), question);
  EXPECT_EQ(session.cell(12, 1).text, "x");
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterKeys,
                         ::testing::Values(SentKey{"CarriageReturn", "\r"}, SentKey{"LineFeed", "\n"},
                                           SentKey{"KeypadEnterInApplicationMode", "\x1bOM"}),
                         [](const auto& info) { return info.param.name; });

class MouseReports : public ::testing::TestWithParam<SentKey> {};

// A click at column 17, where a report's coordinate byte is the digit 1.
TEST_P(MouseReports, AtTheMenuAreOneWrongKey) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const int bells = session.bell_count();
  session.send(GetParam().bytes);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.bell_count() > bells && s.row_text(20) == "         " + kMenuPrompt + " ?" && s.cursor() == Pos{20, 33};
  })) << session.dump();
  session.send("3");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  // Nothing of the report was taken as a further key.
  EXPECT_EQ(session.bell_count(), bells + 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, MouseReports,
                         ::testing::Values(SentKey{"X10", "\x1b[M 1!"}, SentKey{"Sgr", "\x1b[<0;17;1M"},
                                           SentKey{"SgrRelease", "\x1b[<0;17;1m"}),
                         [](const auto& info) { return info.param.name; });

// Started with SIGINT ignored (a script's trap): Ctrl-C still ends it, while
// the signal that others send stays ignored.
TEST(BreakKey, EndsTheProgramWhenSigintCameIgnored) {
  PtySession session(by_shell("trap '' INT; exec \"$0\""), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.kill(SIGINT);
  // A signal sent is handled before the program takes its next key: the
  // wrong key's beep shows it is still there.
  const int bells = session.bell_count();
  session.send("x");
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.bell_count() > bells; })) << session.dump();
  session.send("\x03");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  EXPECT_EQ(last_rendition(session.raw_output()), "\x1b[0m");
}

// Under setsid the terminal's keys signal setsid's side, not the program:
// Ctrl-Z is a wrong key rather than a stop of the job the shell waits for,
// and Ctrl-C ends the program itself.
TEST(BreakKey, EndsTheProgramOnATerminalOfAnotherSession) {
  PtySession session(by_shell("exec setsid -w \"$0\""), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const int bells = session.bell_count();
  session.send("\x1a");
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.bell_count() > bells || s.is_stopped(); }))
      << session.dump();
  EXPECT_FALSE(session.is_stopped());
  session.send("\x03");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

// Where Ctrl-C is a byte, it still acts when it arrives, not when the keys
// typed ahead of it have had their turn: here a whole evaluation, typed out
// at the shipped pace, would come first.
const std::string kEvaluationThenBreak = kAllYes + "\x03";
const std::string kFirstQuestion = "直線路のノーマル中速度";

TEST(BreakKey, OnPipesEndsTheProgramBeforeTheKeysTypedAheadOfIt) {
  const PipeResult result = run_with_pipes(shipped_program(), kEvaluationThenBreak);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_NE(result.out.find(kMenuPrompt), std::string::npos);
  EXPECT_EQ(result.out.find(kFirstQuestion), std::string::npos) << "the keys before it were taken";
}

TEST(BreakKey, OnATerminalOfAnotherSessionEndsTheProgramBeforeTheKeysTypedAheadOfIt) {
  PtySession session(
      Launch{.path = "/bin/sh", .args = {"-c", "exec setsid -w \"$0\"", kShippedProgram}, .env = {"LANG=C.UTF-8"}},
      PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kEvaluationThenBreak);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.raw_output().find(kFirstQuestion), std::string::npos) << "the keys before it were taken";
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

// More keys than the program keeps typed ahead (a mebibyte), pasted at the
// return prompt, which each of them types out again (24 steps of the test
// build's pause, so that a mebibyte of them takes the best part of an hour
// to hand out), and the break key after them: it arrives behind a full
// store of keys, where the program no longer keeps what comes, and ends the
// program all the same. Stdin stays open, so only the break key can end it.
const std::string kToTheReturnPrompt = "21\r0\r0\r0\r0";
const std::string kPasteBeyondTheKeptKeys = std::string(std::size_t{3} << 19, 'x') + "\x03";

TEST(BreakKey, BehindMoreKeysThanAreKeptEndsTheProgramOnAPipeThatStaysOpen) {
  const PipeResult result = run_with_pipes(fast_program(), kToTheReturnPrompt + kPasteBeyondTheKeptKeys,
                                           StdoutMode::capture, InputEnd::kept_open);
  EXPECT_FALSE(result.timed_out) << "the break key was not taken";
  EXPECT_EQ(result.status, ExitStatus::code(0));
}

TEST(BreakKey, BehindMoreKeysThanAreKeptEndsTheProgramOnATerminalOfAnotherSession) {
  PtySession session(by_shell("exec setsid -w \"$0\""), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kToTheReturnPrompt);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  ASSERT_NO_THROW(session.send(kPasteBeyondTheKeptKeys)) << "the paste was not taken in";
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << "the break key was not taken\n" << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

class BackgroundJob : public ::testing::TestWithParam<int> {};

// "mceval &" stops at once for the terminal (tty output), as a full-screen
// program should; "kill %1" then sends the signal and continues the job,
// and putting the terminal back must not stop it a second time.
TEST_P(BackgroundJob, EndsAtOnceWhenKilled) {
  PtySession session(fast_program(), PtyOptions{.job_control = true, .background = true});
  const auto stopped = session.wait_stopped();
  ASSERT_TRUE(stopped) << session.dump();
  EXPECT_EQ(*stopped, SIGTTOU);
  session.kill(GetParam());
  session.resume();
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << (session.is_stopped() ? "stopped again" : "still running");
  EXPECT_EQ(*status, ExitStatus::signal(GetParam()));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

INSTANTIATE_TEST_SUITE_P(Signals, BackgroundJob, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The terminal takes no more output (a hung emulator, a full pty) when the
// program is ended: its colour reset still gets out, ahead of what was stuck.
TEST(StalledOutput, StillEndsInTheNormalRendition) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_EQ(last_rendition(session.raw_output()), "\x1b[33m");
  session.stall_output();
  session.kill(SIGTERM);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::signal(SIGTERM));
  EXPECT_TRUE(session.raw_output().ends_with("\x1b[0m" + kLineForTheShell))
      << session.raw_output().substr(session.raw_output().size() - 20);
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

}  // namespace
}  // namespace e2e
