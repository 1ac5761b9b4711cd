// The screen survives what real terminals do to it: a window made smaller
// and larger again, a shell that clears it while the program is suspended, a
// stop the program had no say in, and a paste far larger than the terminal's
// input buffer.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Every answer "1": the advice with yellow and white lines.
const std::string kAllAffirmative = "21\r1\r1\r1\r1";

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
      << difference(session, before) << "\n"
      << session.dump();
  session.resize(kRows, kColumns);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();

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
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.row_text(5).size() > 8; }, 30s)) << session.dump();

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
      << difference(session, after) << "\n"
      << session.dump();
}

// The text without its last character (UTF-8).
std::string without_last_character(std::string text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
  return text;
}

// Made smaller while the advice is typed out, the window shows the rest of
// each line cut at its right edge, as a redraw cuts it: nothing runs over
// onto the rows between the advice's lines.
TEST(Resize, TextTypedOutIntoASmallerWindowIsCutAtItsEdgeNeverWrapped) {
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  ASSERT_TRUE(session.wait_until(shows_advice_being_typed, kTypingOut)) << session.dump();
  const std::size_t at_resize = session.raw_output().size();
  session.resize(18, 60);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) {
    return s.raw_output().find("\x1b[K", at_resize) != std::string::npos;
  })) << session.dump();
  // The return prompt's row, 24, is the window's last.
  ASSERT_TRUE(session.wait_until(
      [](const PtySession& s) {
        return s.row_text(18) == kReturnPrompt && s.cursor() == Pos{18, 52};
      },
      kTypingOut))
      << session.dump();
  EXPECT_EQ(rows_with_text(session), (std::vector<int>{5, 7, 9, 11, 13, 18})) << session.dump();
  for (const AdviceLine& line : kAllYesAdvice) {
    // Whatever comes past the edge lands on the last column.
    const std::string kept = without_last_character(session.row_text(line.row));
    EXPECT_TRUE(("    " + line.text).starts_with(kept)) << kept;
    EXPECT_GT(kept.size(), 20u) << kept;
  }
}

TEST(Suspend, ClearedWhileSuspendedTheAdviceIsWholeAgainAfterFg) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
  PtySession session(fast_program(), PtyOptions{.job_control = true});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllAffirmative);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  const Snapshot before = snapshot(session);

  session.send("\x1a");
  ASSERT_TRUE(session.wait_stopped()) << session.dump();
  EXPECT_FALSE(session.pastes_bracketed()) << "the shell is left pastes bracketed";
  // What "clear" writes.
  session.shell_writes("\x1b[H\x1b[2J\x1b[3J");
  ASSERT_TRUE(session.wait_until(blank)) << session.dump();
  session.resume();
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before) && s.pastes_bracketed(); }))
      << difference(session, before) << "\n"
      << session.dump();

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
  // A shell that brackets its own pastes stops that once a line is entered.
  session.shell_writes("\r\n[1]+  Stopped                 mceval\r\n$ fg\r\n\x1b[?2004lmceval\r\n");
  ASSERT_TRUE(session.wait_for_text("Stopped")) << session.dump();

  session.resume();
  EXPECT_TRUE(session.wait_until([](const PtySession& s) { return !s.stty_settings().canonical(); }))
      << session.stty_settings();
  EXPECT_EQ(session.stty_settings().raw().c_lflag & ECHO, 0u);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before) && s.pastes_bracketed(); }))
      << difference(session, before) << "\n"
      << session.dump();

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

// A terminal emulator drawing what it is sent takes about a megabyte a
// second.
constexpr std::size_t kEmulatorsPace = 1'000'000;

// A terminal that has stopped taking output (a hung emulator) while a
// paste larger than it holds of input is typed: the program waiting for
// room still takes the keys in, so the break key after them gets through.
TEST(Paste, OnATerminalThatTakesNoOutputTheBreakKeyAfterItEndsTheProgram) {
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.stall_output();
  ASSERT_NO_THROW(session.send(std::string(std::size_t{1} << 20, 'x') + "\x03")) << "the paste was not taken in";
  expect_ends_with_status_zero_and_the_mode(session, session.initial_stty());
}

// The keys a wrong choice at the menu echoed, in order, from a place in the
// output on: each stands just before the beep and the prompt written again.
// Read on from where the last call stopped, since the output is long.
class MenuEchoes {
 public:
  explicit MenuEchoes(std::size_t from) : from_(from) {}
  const std::string& read(const PtySession& s) {
    static const std::string kAfterEcho = "\a\x1b[20;10H";
    const std::string& out = s.raw_output();
    for (std::size_t at; (at = out.find(kAfterEcho, from_)) != std::string::npos; from_ = at + kAfterEcho.size()) {
      if (at > 0) keys_ += out[at - 1];
    }
    return keys_;
  }

 private:
  std::size_t from_;
  std::string keys_;
};

class TenMebibytePaste : public ::testing::TestWithParam<std::size_t> {};

// Each wrong key at the menu is echoed, beeped and prompted for again: the
// program has keys typed ahead to hand out all the while ten mebibytes of
// them come in, and on a terminal that reads slowly it waits on its output
// as well. They are taken in all the same, and the break key after them
// ends the program when it arrives.
TEST_P(TenMebibytePaste, TheBreakKeyAfterItEndsTheProgram) {
  const std::size_t keys = std::size_t{10} << 20;
  PtySession session(shipped_program(), PtyOptions{.read_bytes_per_second = GetParam()});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  MenuEchoes echoes(session.raw_output().size());
  ASSERT_NO_THROW(session.send(std::string(keys, 'x') + "\x03")) << "the paste was not taken in";
  expect_ends_with_status_zero_and_the_mode(session, session.initial_stty());
  EXPECT_EQ(last_rendition(session.raw_output()), "\x1b[0m");
  // Not after the keys before it had their turn: of the mebibyte kept,
  // only what could be handed out while the paste came in was taken.
  EXPECT_LT(echoes.read(session).size(), std::size_t{1} << 20) << "the break key waited for the keys before it";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TenMebibytePaste, ::testing::Values(0, kEmulatorsPace), [](const auto& info) {
  return info.param == 0 ? "ReadingAtOnce" : "ReadingAtAnEmulatorsPace";
});

// Pasted at the return prompt: "m", then one and a half mebibytes of keys
// that the menu takes as wrong choices. The program keeps a mebibyte of
// keys typed ahead: the first mebibyte is taken in order, and of the rest
// what came while that many waited is dropped.
TEST(Paste, OfOneAndAHalfMebibytesTheFirstMebibyteIsTakenInOrder) {
  constexpr std::size_t kKept = std::size_t{1} << 20;
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("21\r0\r0\r0\r0");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  // Letters in a cycle of 25 (no "m"): a key left out or out of order shows.
  const std::string letters = "abcdefghijklnopqrstuvwxyz";
  std::string wrong_keys;
  while (wrong_keys.size() < kKept * 3 / 2) wrong_keys += letters;
  MenuEchoes echoes(session.raw_output().size());
  session.send("m" + wrong_keys);
  // Taken in to its end by the time ten thousand more keys are taken (the
  // terminal holds far fewer than that), so a key typed now is kept.
  const std::size_t taken = echoes.read(session).size();
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return echoes.read(s).size() > taken + 10000; }))
      << echoes.read(session).size() << " keys taken";
  session.send("3");
  const auto status = session.wait_exit(std::chrono::minutes{2});
  ASSERT_TRUE(status) << echoes.read(session).size() << " keys taken";
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(session.row_text(10), "         ＭＳ－ＤＯＳに戻ります。") << "the key after the paste was not taken";
  const std::string& taken_keys = echoes.read(session);
  ASSERT_GE(taken_keys.size(), kKept);
  EXPECT_TRUE(taken_keys.compare(0, kKept, wrong_keys, 0, kKept) == 0) << "the first mebibyte not taken in order";
  EXPECT_LT(taken_keys.size(), wrong_keys.size()) << "nothing was dropped";
}

// The redraws in the output from a place on: each one ends by showing the
// cursor, which the dialogue itself does only once, as it starts.
std::size_t redraws_from(const PtySession& s, std::size_t from) {
  std::size_t count = 0;
  for (std::size_t at = from; (at = s.raw_output().find("\x1b[?25h", at)) != std::string::npos; ++at) ++count;
  return count;
}

// A window dragged to a new size sends resizes for a while: the screen is
// drawn once, when they have stopped. Gaps in the run of resizes as long as
// the time the program waits for the size to settle (a busy machine) each
// allow one more.
TEST(Resize, ARunOfResizesIsDrawnOnceItHasSettled) {
  using Clock = std::chrono::steady_clock;
  PtySession session(fast_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const Snapshot before = snapshot(session);
  const std::size_t from = session.raw_output().size();
  int long_gaps = 0;
  Clock::time_point last = Clock::now();
  for (int step = 0; step < 10; ++step) {
    session.resize(step % 2 == 0 ? 30 : 20, step % 2 == 0 ? 100 : 60);
    // The next resize comes once the program has taken this one, so that a
    // program drawing at every resize draws at every step.
    ASSERT_TRUE(session.wait_until([](const PtySession& s) { return waiting_with_signal_taken(s.pid(), SIGWINCH); }))
        << session.dump();
    const Clock::time_point now = Clock::now();
    if (now - last >= 50ms) ++long_gaps;
    last = now;
  }
  session.resize(kRows, kColumns);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return redraws_from(s, from) > 0 && shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  // Once a wrong key's echo is there, everything before it has been drawn.
  session.send("x");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return at_menu_prompt_showing(s, "x"); })) << session.dump();
  EXPECT_LE(redraws_from(session, from), static_cast<std::size_t>(1 + long_gaps))
      << long_gaps << " gaps of 50 ms or more in the run";
}

// Under a Japanese legacy locale the terminal is written in that encoding,
// and the copy the program keeps must hold the characters the terminal
// shows: a resize and a Ctrl-Z with "fg" give the screen back cell for cell.
struct LegacyScreen {
  std::string name;
  LegacyLocale locale;
  std::string keys;  // from the menu to the screen
  bool (*reached)(const PtySession&);
};

void PrintTo(const LegacyScreen& c, std::ostream* os) { *os << c.name; }

class UnderALegacyLocale : public ::testing::TestWithParam<LegacyScreen> {};

TEST_P(UnderALegacyLocale, AResizeAndAStopGiveTheScreenBackCellForCell) {
  const ScratchDirectory scratch;
  const LegacyLocale& locale = GetParam().locale;
  if (!make_locale(scratch.path(), locale)) GTEST_SKIP() << "localedef could not make " << locale.name;
  PtySession session(fast_program(legacy_environment(scratch.path(), locale)),
                     PtyOptions{.job_control = true, .codeset = locale.charmap});
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_EQ(session.row_text(2), "                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験")
      << "not the locale's encoding";
  session.send(GetParam().keys);
  ASSERT_TRUE(session.wait_until(GetParam().reached)) << session.dump();
  const Snapshot before = snapshot(session);
  // Every character as wide as on a UTF-8 terminal, colours included.
  const Snapshot on_utf8 = [&] {
    PtySession utf8(fast_program());
    EXPECT_TRUE(utf8.wait_until(at_menu_prompt)) << utf8.dump();
    utf8.send(GetParam().keys);
    EXPECT_TRUE(utf8.wait_until(GetParam().reached)) << utf8.dump();
    return snapshot(utf8);
  }();
  EXPECT_EQ(difference(session, on_utf8), "");

  session.resize(10, 40);
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  session.resize(kRows, kColumns);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << "after the resize: " << difference(session, before) << "\n"
      << session.dump();

  if (!kEmulator.empty()) GTEST_SKIP() << "after the resize, " << kEmulator << kNoSuspendUnderEmulator;
  session.send("\x1a");
  ASSERT_TRUE(session.wait_stopped()) << session.dump();
  session.shell_writes("\x1b[H\x1b[2J");
  ASSERT_TRUE(session.wait_until(blank)) << session.dump();
  session.resume();
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << "after fg: " << difference(session, before) << "\n"
      << session.dump();
  session.send("\x03");
  expect_ends_with_status_zero_and_the_mode(session, session.initial_stty());
}

INSTANTIATE_TEST_SUITE_P(Screens, UnderALegacyLocale,
                         ::testing::Values(LegacyScreen{"EucJpTable", kEucJp, "1", at_table_prompt},
                                           LegacyScreen{"EucJpQuestion", kEucJp, "2", at_question},
                                           LegacyScreen{"EucJpAdvice", kEucJp, kAllAffirmative, at_return_prompt},
                                           LegacyScreen{"ShiftJisTable", kShiftJis, "1", at_table_prompt},
                                           LegacyScreen{"ShiftJisQuestion", kShiftJis, "2", at_question},
                                           LegacyScreen{"ShiftJisAdvice", kShiftJis, kAllAffirmative,
                                                        at_return_prompt}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
