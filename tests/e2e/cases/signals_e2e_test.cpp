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

#include "legacy_locale.h"
#include "process_state.h"
#include "program.h"
#include "screen_snapshot.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Ctrl-Z in the middle of the advice being typed out. Meanwhile the shell
// writes on the screen below the line and leaves a colour of its own set;
// then "fg".
TEST(Suspend, FgGoesOnTypingWhereTheTextStoodInItsColour) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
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
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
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
Launch interactive_bash(const std::string& program = kFastProgram) {
  return Launch{.path = "/bin/bash",
                .args = {"--norc", "--noprofile", "--noediting", "-i"},
                .env = {"LANG=C.UTF-8", "PS1=$ ", "MCEVAL=" + program}};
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
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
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

// Ctrl-Z and "bg", then a command typed at the shell's prompt, not yet
// entered, when the job is killed: the terminal's input is the shell's, and
// the program ending in the background leaves it be.
TEST(Background, AJobKilledThereLeavesWhatWasTypedForTheShell) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
  PtySession session(interactive_bash());
  ASSERT_TRUE(session.wait_until(at_shell_prompt)) << session.dump();
  session.send("$MCEVAL\r");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const pid_t job = shells_job(session);
  ASSERT_GT(job, 1);
  session.send("\x1a");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("Stopped") && at_shell_prompt(s); }))
      << session.dump();
  session.send("bg\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) {
    return row_reading(s, "[1]+ $MCEVAL &") > 0 && at_shell_prompt(s);
  })) << session.dump();
  const std::string typed = "echo TYPED$((6*7))";
  session.send(typed);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.find_text("$ " + typed).has_value(); }))
      << session.dump();
  ::kill(job, SIGTERM);
  ASSERT_TRUE(session.wait_until([&](const PtySession&) { return process_state(job) == '?'; })) << process_state(job);
  session.send("\r");
  EXPECT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("TYPED42") && at_shell_prompt(s); }))
      << "what was typed for the shell was thrown away\n"
      << session.dump();
}

std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Stopped while it types out the first question, with the rest of the
// evaluation typed ahead (and so taken in already), then continued in the
// background under -tostop: it goes through all five questions there, and
// the record its advice is given with shows that it did, but the shell's
// screen shows none of it. On "fg" the advice is there whole.
TEST(Background, NothingIsDrawnOverTheShellWhateverTheProgramWasDoing) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
  const ScratchDirectory scratch;
  const std::filesystem::path file = scratch.path() / "runs.csv";
  Snapshot advice;
  {
    PtySession alone(fast_program());
    ASSERT_TRUE(alone.wait_until(at_menu_prompt)) << alone.dump();
    alone.send(kAllYes);
    ASSERT_TRUE(alone.wait_until(at_return_prompt)) << alone.dump();
    advice = snapshot(alone);
  }
  PtySession session(interactive_bash(kShippedProgram));
  ASSERT_TRUE(session.wait_until(at_shell_prompt)) << session.dump();
  // In the record's directory, so that the job's line fits on a row.
  session.send("cd " + scratch.path().string() + "\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("$ cd ") && at_shell_prompt(s); }))
      << session.dump();
  session.send("$MCEVAL --record runs.csv\r");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.row_text(8).size() > 8; }, kTypingOut))
      << session.dump();
  session.send("\x1a");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("Stopped") && at_shell_prompt(s); }))
      << session.dump();
  ASSERT_TRUE(file_contents(file).ends_with("\r\n")) << "no header";
  const std::size_t header = file_contents(file).size();
  session.send("bg\r");
  const std::string job_line = "[1]+ $MCEVAL --record runs.csv &";
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return row_reading(s, job_line) > 0 && at_shell_prompt(s);
  })) << session.dump();
  const int prompt_row = session.cursor().row;
  std::vector<std::string> shells_rows;
  for (int row = 1; row < prompt_row; ++row) shells_rows.push_back(session.row_text(row));
  const int bells = session.bell_count();
  ASSERT_TRUE(session.wait_until([&](const PtySession&) { return file_contents(file).size() > header; }, kTypingOut))
      << "no record in the background";
  // Whatever it wrote before its record is on the screen by the time a
  // command typed now has been answered.
  session.send("echo $((6*7))\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return row_reading(s, "42") > 0 && at_shell_prompt(s); }))
      << session.dump();
  for (int row = 1; row < prompt_row; ++row) {
    EXPECT_EQ(session.row_text(row), shells_rows[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
  EXPECT_EQ(session.row_text(prompt_row), "$ echo $((6*7))") << session.dump();
  EXPECT_EQ(session.row_text(prompt_row + 1), "42") << session.dump();
  EXPECT_EQ(session.cursor(), (Pos{prompt_row + 2, 3})) << session.dump();
  for (int row = row_reading(session, "$ bg"); row <= prompt_row + 2; ++row) {
    EXPECT_EQ(columns_not_in_colour(session, row, kDefaultColour), std::vector<int>{}) << "row " << row;
  }
  EXPECT_EQ(session.bell_count(), bells) << "a bell in the background";

  session.send("fg\r");
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, advice); }, kTypingOut))
      << difference(session, advice) << "\n"
      << session.dump();
  session.send("m");
  EXPECT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
}

// A paste that holds a key ending the program: what the program has not
// read when it ends is thrown away, not handed to the shell to run.
struct PasteEnding {
  std::string name;
  std::string keys;  // from the menu, before the paste
  bool (*reached)(const PtySession&);
  std::string paste_start;  // the key that ends the program
};

void PrintTo(const PasteEnding& c, std::ostream* os) { *os << c.name; }

class PasteThatEndsTheProgram : public ::testing::TestWithParam<PasteEnding> {};

TEST_P(PasteThatEndsTheProgram, LeavesNothingOfItForTheShell) {
  const ScratchDirectory scratch;
  const std::filesystem::path leak = scratch.path() / "leak.txt";
  PtySession session(interactive_bash());
  ASSERT_TRUE(session.wait_until(at_shell_prompt)) << session.dump();
  session.send("$MCEVAL\r");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(GetParam().keys);
  ASSERT_TRUE(session.wait_until(GetParam().reached)) << session.dump();
  // More than the program takes in one read, so that some of it is still
  // queued in the terminal when the key ends the program.
  const pid_t job = shells_job(session);
  session.send(GetParam().paste_start + std::string(6000, 'x') + "\recho LEAKED > " + leak.string() + "\r");
  // The shell's prompt, after whatever the program left on its last row.
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return process_state(job) == '?' && s.row_text(s.cursor().row).ends_with("$");
  })) << session.dump();
  // The shell has run whatever reached it by the time it answers this.
  session.send("echo $((6*7))\r");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return row_reading(s, "42") > 0 && at_shell_prompt(s); }))
      << session.dump();
  EXPECT_FALSE(std::filesystem::exists(leak)) << "the shell ran the rest of the paste";
  EXPECT_FALSE(session.find_text("xxxx")) << session.dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, PasteThatEndsTheProgram,
                         ::testing::Values(PasteEnding{"MenuChoice3", "", at_menu_prompt, "3"},
                                           PasteEnding{"AKeyOtherThanEnterBeforeTheNextQuestion", "21",
                                                       at_next_question_prompt, ""}),
                         [](const auto& info) { return info.param.name; });

// A paste with a key in it that ends the program ("3" at the menu, or the
// break key) and a command for the shell in its last piece, which comes
// later, as a terminal under a slow link or a multiplexer hands one over. A terminal that brackets pastes says where it
// ends: the program throws away what comes until then, however long the gap. One that brackets none leaves the program
// to guess: it waits until input has stopped for a moment (kQuietTime), and a piece that comes after that is the
// shell's.
constexpr auto kQuietTime = 200ms;

struct PastePieces {
  std::string name;
  bool brackets;  // the terminal brackets pastes
  std::chrono::milliseconds gap;
  bool reaches_the_shell;  // the last piece
  // All but the last; short enough each to be read at once, so that
  // nothing of them is left in the terminal, only keys the program never
  // took.
  std::vector<std::string> pieces = {"3xxxx"};
};

void PrintTo(const PastePieces& c, std::ostream* os) { *os << c.name; }

class PasteInPieces : public ::testing::TestWithParam<PastePieces> {};

TEST_P(PasteInPieces, ReachesTheShellOnlyPastTheQuietTimeOfATerminalThatBracketsNone) {
  const PastePieces& pieces = GetParam();
  // How the gap compares with the quiet time is what the case is about; a
  // busy machine can make the gap longer, or the program slower to end.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const ScratchDirectory scratch;
    const std::filesystem::path leak = scratch.path() / "leak.txt";
    PtySession session(interactive_bash(), PtyOptions{.brackets_pastes = pieces.brackets});
    ASSERT_TRUE(session.wait_until(at_shell_prompt)) << session.dump();
    session.send("$MCEVAL\r");
    ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
    const pid_t job = shells_job(session);
    const int bells = session.bell_count();
    std::vector<std::string> paste = pieces.pieces;
    paste.push_back("\recho LEAKED > " + leak.string() + "\r");
    const PtySession::Pasted pasted =
        session.paste(paste, pieces.gap, [&](const PtySession&) { return process_state(job) == '?'; });
    const bool came_too_late = !pieces.reaches_the_shell && !pieces.brackets && pasted.longest_gap >= kQuietTime;
    const bool came_too_soon = pieces.reaches_the_shell && !pasted.held_before_the_last;
    ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
      return process_state(job) == '?' && s.row_text(s.cursor().row).ends_with("$");
    })) << session.dump();
    // The shell has run whatever reached it by the time it answers this,
    // which may come typed ahead of its prompt. A paste the break key cut
    // short leaves its end marker on the shell's line: Ctrl-U clears it.
    session.send(
        "\x15"
        "echo ANSWER$((6*7))\r");
    ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.find_text("ANSWER42") && at_shell_prompt(s); }))
        << session.dump();
    if (came_too_late || came_too_soon) continue;
    EXPECT_EQ(std::filesystem::exists(leak), pieces.reaches_the_shell) << session.dump();
    EXPECT_FALSE(session.find_text("xxxx")) << session.dump();
    EXPECT_EQ(session.find_text("ＭＳ－ＤＯＳに戻ります。").has_value(), paste.front().starts_with("3"))
        << session.dump();
    // A paste's brackets are no keys: none was taken for a wrong choice.
    EXPECT_EQ(session.bell_count(), bells);
    return;
  }
  GTEST_SKIP() << "the machine was too busy to hand the pieces over " << pieces.gap.count() << " ms apart";
}

INSTANTIATE_TEST_SUITE_P(Terminals, PasteInPieces,
                         ::testing::Values(PastePieces{"Bracketed100MsApart", true, 100ms, false},
                                           PastePieces{"Bracketed400MsApart", true, 400ms, false},
                                           PastePieces{"NotBracketed100MsApart", false, 100ms, false},
                                           PastePieces{"NotBracketed400MsApart", false, 400ms, true},
                                           // The break key inside a paste ends the program at
                                           // once, without waiting for the paste's end: what
                                           // came with it is thrown away, what comes later is
                                           // the shell's.
                                           PastePieces{
                                               "BreakKeyBracketed400MsApart", true, 400ms, true, {"", "\x03xxxx"}}),
                         [](const auto& info) { return info.param.name; });

// The break key in the middle of a paste whose end never comes (the kernel
// threw it away with the queued input, or the terminal never sends it):
// the program ends at once, without waiting for it. Waited for, the end
// would hold the program for as long as it waits for the rest of a paste,
// half a minute: the deadline here is half that, generous for "at once".
TEST(Signals, TheBreakKeyInAPasteEndsTheProgramWithoutWaitingForThePastesEnd) {
  PtySession session(fast_program(), PtyOptions{.brackets_pastes = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.pastes_bracketed(); })) << session.dump();
  // Only the paste's start: no key for the program to answer, so that the
  // break key finds it waiting for keys. Read by the program before the
  // key (whose flush would take it), and the program asleep again since.
  const long switches = voluntary_switches(session.pid());
  session.send("\x1b[200~");
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.unread_input() == 0 && voluntary_switches(s.pid()) > switches && process_state(s.pid()) == 'S';
  })) << session.dump();
  session.send("\x03");
  EXPECT_EQ(session.wait_exit(std::chrono::seconds(15)), ExitStatus::code(0)) << session.dump();
}

// Keys typed while the program was stopped, still unread when a signal
// ends it: thrown away with it, not left for the shell.
TEST(Signals, ThatEndTheProgramLeaveNoTypedInputForTheShell) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.kill(SIGSTOP);
  ASSERT_EQ(session.wait_stopped(), SIGSTOP) << session.dump();
  const std::string typed = "xxxx\recho LEAKED\r";
  session.send(typed);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.unread_input() == typed.size(); }))
      << session.unread_input();
  session.kill(SIGTERM);
  session.resume();
  ASSERT_EQ(session.wait_exit(), ExitStatus::signal(SIGTERM)) << session.dump();
  EXPECT_EQ(session.unread_input(), 0u);
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

// A SIGCONT that comes while the program gives the terminal back (here
// made to come at each flush of the terminal's input, by the stand-in for
// tcflush) does not take single keys again: whichever way the program
// ends, the shell gets the mode it had.
struct Ending {
  const char* name;
  std::string keys;   // typed at the menu, or none
  int signal_number;  // sent at the menu, or 0
  ExitStatus status;
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

// The fast program with the stand-in for system calls, told what to do.
Launch with_stand_in(const std::string& setting) {
  Launch launch = fast_program();
  launch.env.push_back("LD_PRELOAD=" + kSyscallStandIn);
  launch.env.push_back(setting);
  return launch;
}

class ContinuedWhileLeaving : public ::testing::TestWithParam<Ending> {};

TEST_P(ContinuedWhileLeaving, GivesTheShellItsModeBack) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoTcflushStandInUnderEmulator;
  PtySession session(with_stand_in("MCEVAL_STAND_IN_CONTINUE_AT_TCFLUSH=1"));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_NE(session.stty_settings(), session.initial_stty()) << "single keys were never taken";
  if (GetParam().signal_number != 0) session.kill(GetParam().signal_number);
  session.send(GetParam().keys);
  ASSERT_EQ(session.wait_exit(), GetParam().status) << session.dump();
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

const std::vector<Ending> kEndings = {Ending{"MenuChoice3", "3", 0, ExitStatus::code(0)},
                                      Ending{"BreakKey", "\x03", 0, ExitStatus::code(0)},
                                      Ending{"Termination", "", SIGTERM, ExitStatus::signal(SIGTERM)}};

INSTANTIATE_TEST_SUITE_P(Ways, ContinuedWhileLeaving, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return info.param.name; });

// A Ctrl-Z that comes while the program gives the terminal back (here made
// to come at each flush of the terminal's input) stops it there; on "fg" it
// goes on leaving, and the shell gets its mode back and, after the
// program's last output, the normal rendition, not the program's colour.
class StoppedWhileLeaving : public ::testing::TestWithParam<Ending> {};

TEST_P(StoppedWhileLeaving, GivesTheShellItsModeAndTheNormalRenditionBack) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoTcflushStandInUnderEmulator;
  PtySession session(with_stand_in("MCEVAL_STAND_IN_STOP_AT_TCFLUSH=1"), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  if (GetParam().signal_number != 0) session.kill(GetParam().signal_number);
  session.send(GetParam().keys);
  // "fg" after each stop, until it has ended.
  int stops = 0;
  while (session.wait_until([&](const PtySession& s) { return s.stops() > stops; })) {
    stops = session.stops();
    session.resume();
  }
  ASSERT_EQ(session.wait_exit(), GetParam().status) << session.dump();
  EXPECT_GT(stops, 0) << "never stopped while leaving";
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  EXPECT_EQ(last_rendition(session.raw_output()), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(Ways, StoppedWhileLeaving, ::testing::ValuesIn(kEndings),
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
