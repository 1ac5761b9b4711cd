// The terminal is left as it was found, however the program ends, and no
// key, signal or odd input makes it hang, spin or crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "legacy_locale.h"
#include "pipe_run.h"
#include "program.h"

namespace e2e {
namespace {

// Starts the program and drives it to the point where the way out is taken.
struct WayOut {
  std::string name;
  std::function<void(PtySession&)> drive;  // ends with the key that leaves
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

std::vector<WayOut> ways_out() {
  return {
      {"MenuThree", [](PtySession& s) { s.send("3"); }},
      {"BreakAtTheMenu", [](PtySession& s) { s.send("\x03"); }},
      {"BreakAtAQuestion",
       [](PtySession& s) {
         s.send("2");
         ASSERT_TRUE(s.wait_until(at_question)) << s.dump();
         s.send("\x03");
       }},
      {"BreakWhileTypingOut",
       [](PtySession& s) {
         s.send(kAllYes);
         ASSERT_TRUE(s.wait_until(shows_advice_being_typed, kTypingOut)) << s.dump();
         s.send("\x03");
       }},
      {"SpaceAtTheNextQuestionPrompt",
       [](PtySession& s) {
         s.send("21");
         ASSERT_TRUE(s.wait_until(at_next_question_prompt)) << s.dump();
         s.send(" ");
       }},
  };
}

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, EndWithStatusZeroAndTheTerminalAsItWas) {
  // The shipped program, so that typed-out text really takes its time.
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_TRUE(session.pastes_bracketed());
  GetParam().drive(session);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  EXPECT_FALSE(session.pastes_bracketed()) << "the shell is left pastes bracketed";
  // Whatever is written after the program (the shell's prompt) is in the
  // normal rendition: the last rendition set is SGR 0.
  EXPECT_EQ(last_rendition(session.raw_output()), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(All, WaysOut, ::testing::ValuesIn(ways_out()),
                         [](const auto& info) { return info.param.name; });

// The longest advice, five lines typed out one after the other: the break
// comes seconds before its end.
TEST(Break, WhileTypingOutLeavesWhatWasWrittenOnTheScreen) {
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  ASSERT_TRUE(session.wait_until(shows_advice_being_typed, kTypingOut)) << session.dump();
  session.send("\x03");
  ASSERT_TRUE(session.wait_exit());
  const std::string shown = session.row_text(5);
  EXPECT_TRUE(
      std::string("    ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの").starts_with(shown))
      << shown;
  EXPECT_EQ(session.row_text(24), "") << "the break came before the return prompt";
}

class EndingSignals : public ::testing::TestWithParam<int> {};

// Termination, and the signals of faults the program should never have: each
// ends it as that signal would, with the terminal put back first.
TEST_P(EndingSignals, EndPromptlyAndRestoreTheTerminal) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.kill(GetParam());
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::signal(GetParam()));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignals, ::testing::Values(SIGTERM, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(Signals, TheTerminalGoingAwayEndsTheProgram) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.close_master();
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::signal(SIGHUP));
}

// A wait for a key that the system refuses is no way of leaving: the program
// cannot go on, and says so by its status. Here the refusal is that the
// program may have no descriptor open any more, fewer than it asks to watch.
TEST(Failures, AWaitTheSystemRefusesEndsWithStatusOneAndTheTerminalAsItWas) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const rlimit no_descriptors{0, 0};
  ASSERT_EQ(prlimit(session.pid(), RLIMIT_NOFILE, &no_descriptors, nullptr), 0) << std::strerror(errno);
  // A wrong key: the wait under way takes it, the next one is refused.
  session.send("x");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.dump();
  EXPECT_EQ(*status, ExitStatus::code(1));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

TEST(Signals, CtrlZSuspendsWithTheTerminalRestoredAndFgGoesOn) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
  PtySession session(fast_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("\x1a");
  ASSERT_TRUE(session.wait_stopped()) << session.dump();
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  session.resume();
  // Back in single-key mode: one key, no Enter, and the menu choice works.
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return !s.stty_settings().canonical(); })) << session.dump();
  session.send("1");
  ASSERT_TRUE(session.wait_until(at_table_prompt)) << session.dump();
  session.send("\x03");
  ASSERT_TRUE(session.wait_exit());
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

TEST(NotATerminal, PipedKeysRunTheDialogueAndTheEndOfInputEndsIt) {
  const PipeResult result = run_with_pipes(fast_program(), "21\r0\r1\r1\r0");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_NE(result.out.find("ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験"), std::string::npos);
  EXPECT_NE(result.out.find("タイヤ特性が不適当のようです。"), std::string::npos);
  EXPECT_NE(result.out.find("メニューに戻ります。"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST(NotATerminal, EmptyInputEndsAtTheFirstPrompt) {
  const PipeResult result = run_with_pipes(fast_program(), "");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_TRUE(result.out.ends_with("番号(半角小文字)を入力 "));
}

// The output gone (a closed pipe, or not open at all) is a failure, and says
// so where it still can: on standard error, status 1, never a signal.
TEST(NotATerminal, AClosedOutputEndsTheProgramWithStatusOneAndALine) {
  const std::vector<std::pair<StdoutMode, std::string>> cases = {
      {StdoutMode::broken_pipe, "mceval: cannot write to standard output: Broken pipe\n"},
      {StdoutMode::closed, "mceval: cannot write to standard output: Bad file descriptor\n"}};
  for (const auto& [mode, said] : cases) {
    const PipeResult result = run_with_pipes(fast_program(), "21\r0\r1\r1\r0m", mode);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, ExitStatus::code(1));
    EXPECT_EQ(result.err, said);
  }
}

// Standard input that fails (not open, a directory) is no end of input.
TEST(NotATerminal, AStandardInputThatFailsEndsTheProgramWithStatusOneAndALine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"exec \"$0\" <&-", "mceval: cannot read standard input: Bad file descriptor\n"},
      {"exec \"$0\" </", "mceval: cannot read standard input: Is a directory\n"}};
  for (const auto& [command, said] : cases) {
    const PipeResult result =
        run_with_pipes(Launch{.path = "/bin/sh", .args = {"-c", command, kFastProgram}, .env = {"LANG=C.UTF-8"}}, "");
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, ExitStatus::code(1)) << command;
    EXPECT_EQ(result.err, said) << command;
  }
}

TEST(Locale, ACOrPosixLocaleStillGetsUtf8) {
  for (const std::string env : {"LC_ALL=C", "LC_ALL=POSIX"}) {
    PtySession session(fast_program({env}));
    EXPECT_TRUE(session.wait_until(at_menu_prompt)) << env << "\n" << session.dump();
    EXPECT_EQ(session.row_text(2), "                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験") << env;
  }
}

// A Japanese legacy locale gets its own encoding: EUC-JP here, made for the
// test with localedef when the machine can.
TEST(Locale, AJapaneseLegacyLocaleGetsItsOwnEncoding) {
  const ScratchDirectory scratch;
  if (!make_locale(scratch.path(), kEucJp)) GTEST_SKIP() << "localedef could not make an EUC-JP locale on this machine";
  const PipeResult result = run_with_pipes(fast_program(legacy_environment(scratch.path(), kEucJp)), "1x3");
  ASSERT_EQ(result.status, ExitStatus::code(0));
  // "ＭＯＴＯＲ" and the table's full-width minus, in EUC-JP.
  EXPECT_NE(result.out.find("\xa3\xcd\xa3\xcf\xa3\xd4\xa3\xcf\xa3\xd2"), std::string::npos);
  EXPECT_NE(result.out.find("\xa1\xdd"), std::string::npos);
  EXPECT_EQ(result.out.find("\xef\xbc"), std::string::npos) << "no UTF-8 full-width forms";
}

struct OddKeys {
  std::string name;
  std::string bytes;
  int beeps;         // at the menu prompt
  std::string echo;  // what stands after the prompt afterwards
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OddKeys& c, std::ostream* os) { *os << c.name; }

class OddKeysAtTheMenu : public ::testing::TestWithParam<OddKeys> {};

TEST_P(OddKeysAtTheMenu, AreWrongChoicesThatBeepAndNothingWorse) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const int bells = session.bell_count();
  const int beeps = GetParam().beeps;
  session.send(GetParam().bytes);
  // The prompt is written again after each beep: the cursor waits on the echo.
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.bell_count() >= bells + beeps && at_menu_prompt_showing(s, GetParam().echo);
  })) << session.dump();
  EXPECT_EQ(session.bell_count(), bells + beeps);
  EXPECT_EQ(rows_with_text(session), kMenuRows);
  // A plain wrong key after it: once its echo and beep are there, the odd
  // key has done all it will.
  session.send("x");
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.bell_count() > bells + beeps && at_menu_prompt_showing(s, "x");
  })) << session.dump();
  EXPECT_EQ(session.bell_count(), bells + beeps + 1);
  EXPECT_EQ(rows_with_text(session), kMenuRows);
  // Still taking choices.
  session.send("3");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::code(0));
}

INSTANTIATE_TEST_SUITE_P(Keys, OddKeysAtTheMenu,
                         ::testing::Values(OddKeys{"ArrowUp", "\x1b[A", 1, "?"},
                                           OddKeys{"FunctionKeyF5", "\x1b[15~", 1, "?"}, OddKeys{"Emoji", "😀", 1, "?"},
                                           OddKeys{"InvalidUtf8", "\xff", 1, "?"},
                                           OddKeys{"FullWidthOne", "１", 2, "P"}, OddKeys{"Accented", "é", 1, "?"},
                                           OddKeys{"EscapeIsNotEchoed", "\x1b", 1, ""}, OddKeys{"CtrlS", "\x13", 1, ""},
                                           OddKeys{"CtrlBackslash", "\x1c", 1, ""},
                                           OddKeys{"IncompleteCharacter", "\xe3\x81", 1, "?"}),
                         [](const auto& info) { return info.param.name; });

// At a question an arrow key is one key that is no answer: the return prompt
// follows, once.
TEST(OddKeys, AnArrowAtAQuestionGivesUpTheQuestionnaireOnce) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  const int bells = session.bell_count();
  session.send("\x1b[D");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  // Echoed as one unknown key; an ESC of its own would not be echoed at all.
  EXPECT_EQ(session.cell(12, 71).text, "?");
  EXPECT_EQ(session.row_text(8), "    １．直線路のノーマル中速度において，ハンドル・シミーを感じたか？");
  session.send("m");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  // Everything the arrow did came before the menu: it beeped once.
  EXPECT_EQ(session.bell_count(), bells + 1);
}

// Keys typed ahead, also while text is still being typed out, are all taken
// in order: a whole evaluation pasted in one go ends on its advice.
TEST(TypedAhead, APasteOfAWholeEvaluationIsTakenKeyByKey) {
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("21\r0\r1\r1\r0");
  ASSERT_TRUE(session.wait_until(at_return_prompt, kTypingOut)) << session.dump();
  EXPECT_EQ(session.row_text(5), "    タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。");
  session.send("m3");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::code(0));
}

}  // namespace
}  // namespace e2e
