// Where the program under test is, how a test starts it, and the states a
// test waits for. Each state is complete: a prompt goes out in several
// writes (place, colour, text), so a state names its text and the cursor
// after it, never just the first sign of it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch.h"
#include "pty_session.h"

namespace e2e {

// What the environment variable names, or `otherwise` where it is unset or
// empty.
inline std::string from_environment(const char* variable, const char* otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// The program as shipped, and a build whose pause is shortened at compile
// time so that typed-out text does not slow the suite down: those built
// beside the tests, or the ones MCEVAL_SHIPPED_PROGRAM and
// MCEVAL_FAST_PROGRAM name (another architecture's build, run through an
// emulator by a script that execs it).
inline const std::string kShippedProgram = from_environment("MCEVAL_SHIPPED_PROGRAM", MCEVAL_SHIPPED_BINARY);
inline const std::string kFastProgram = from_environment("MCEVAL_FAST_PROGRAM", MCEVAL_FASTPAUSE_BINARY);
// Loaded with LD_PRELOAD: fails chosen fsync calls, logs fsync and flock
// calls, and sends a SIGCONT or a SIGTSTP before each tcflush
// (tests/stand_in/syscall_stand_in.cpp says how). This is LD_PRELOAD's
// whole value: where the programs are built with AddressSanitizer's shared
// runtime, that runtime comes first, as it must be loaded before any other
// library.
inline const std::string kSyscallStandIn = std::string(MCEVAL_SANITIZER_RUNTIME).empty()
                                               ? std::string(MCEVAL_SYSCALL_STAND_IN)
                                               : std::string(MCEVAL_SANITIZER_RUNTIME) + ":" + MCEVAL_SYSCALL_STAND_IN;

// The emulator the programs run under (MCEVAL_EMULATOR names it), or "".
// A few cases ask of the system what an emulator does not give its program;
// they are skipped under one, with the reason.
inline const std::string kEmulator = from_environment("MCEVAL_EMULATOR", "");

// Why a case that suspends the program with Ctrl-Z is skipped under an
// emulator: qemu-user (7.2) answers its program's tcgetsid wrongly, so the
// program rightly takes the terminal for another session's and keeps its
// hands off job control.
inline const std::string kNoSuspendUnderEmulator =
    " gives the program a wrong tcgetsid: it takes the terminal for another session's and does not suspend";

// Why a case that needs the stand-in's tcflush is skipped under an
// emulator: the stand-in is loaded into the emulator, which flushes the
// terminal's input for its program with an ioctl of its own, past it.
inline const std::string kNoTcflushStandInUnderEmulator =
    " flushes the terminal's input for its program by an ioctl of its own, which the stand-in does not see";

inline Launch fast_program(std::vector<std::string> env = {"LANG=C.UTF-8"}) {
  return Launch{.path = kFastProgram, .env = std::move(env)};
}

inline Launch shipped_program() { return Launch{.path = kShippedProgram, .env = {"LANG=C.UTF-8"}}; }

// ANSI colour numbers, as the screen reports them.
inline constexpr int kBlack = 0;
inline constexpr int kGreen = 2;
inline constexpr int kYellow = 3;
inline constexpr int kCyan = 6;
inline constexpr int kWhite = 7;

inline const std::string kMenuPrompt = "番号(半角小文字)を入力";
inline const std::string kReturnPromptEnd = "メニューに戻ります。";
inline const std::string kReturnPrompt = "     m とキーイン，オプニング・メニューに戻ります。";
inline const std::string kNextQuestionPrompt = "次の質問．ﾘﾀｰﾝ･ｷｰ入力";
inline const std::string kAnswerLineTwoEnd = "を入力して下さい。";
inline const std::string kTablePrompt = "nとｷｰｲﾝ";

// The menu rows that hold anything.
inline const std::vector<int> kMenuRows = {2, 3, 5, 7, 9, 20};

// The menu prompt stands at row 20, with `echo` (the last key's, if it was
// shown) after it, and the cursor waits on the echo's place.
inline bool at_menu_prompt_showing(const PtySession& s, const std::string& echo) {
  return s.row_text(20) == "         " + kMenuPrompt + (echo.empty() ? "" : " " + echo) && s.cursor() == Pos{20, 33};
}

// True once the menu prompt stands at row 20 and waits with the cursor after it.
inline bool at_menu_prompt(const PtySession& s) { return at_menu_prompt_showing(s, ""); }

// True once a question's instructions are complete and the answer is awaited.
inline bool at_question(const PtySession& s) {
  return s.row_text(12).ends_with(kAnswerLineTwoEnd) && s.cursor() == Pos{12, 71};
}

inline bool at_next_question_prompt(const PtySession& s) {
  return s.row_text(17) == std::string(44, ' ') + kNextQuestionPrompt && s.cursor() == Pos{17, 67};
}

// True once the return prompt is typed out to its end, the first time.
inline bool at_return_prompt(const PtySession& s) {
  return s.row_text(24) == kReturnPrompt && s.cursor() == Pos{24, 52};
}

inline bool at_table_prompt(const PtySession& s) { return s.row_text(23) == kTablePrompt && s.cursor() == Pos{23, 9}; }

// A line of advice as it stands on the screen: from column 5, in one colour.
struct AdviceLine {
  int row;
  std::string text;
  int colour;
};

// The advice after five "1" answers, the longest.
inline const std::vector<AdviceLine> kAllYesAdvice = {
    {5, "ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの", kYellow},
    {7, "ではありません。すべての項目に否定されましたが，走行試験の対象になった", kYellow},
    {9, "ＭＣはこのような入力がなされるものではありません。", kYellow},
    {11, "プログラムを観察されたものとして容認いたします。", kWhite},
    {13, "このプログラムを叩き台として，官能訴求の問題を追究して下さい。", kWhite},
};

// The columns of a row whose characters are not in the colour; blanks are
// passed over.
inline std::vector<int> columns_not_in_colour(const PtySession& s, int row, int colour) {
  std::vector<int> columns;
  for (int col = 1; col <= s.screen().cols(); ++col) {
    const Cell cell = s.cell(row, col);
    if (cell.text != " " && !cell.text.empty() && cell.fg != colour) columns.push_back(col);
  }
  return columns;
}

// Menu choice 2 and five answers "1", typed ahead: the longest advice follows.
inline const std::string kAllYes = "21\r1\r1\r1\r1";
// Deadline for typing out a whole questionnaire with the shipped pause.
inline constexpr std::chrono::seconds kTypingOut{60};

// The advice after kAllYes is being typed out, on one of the first three of
// its five lines. About a second and a half at the shipped pace (the first
// line alone takes half a second, which a harness on a busy machine may not
// look in on); the last two lines leave a key sent on seeing it the time to
// arrive while the advice is still being typed.
inline bool shows_advice_being_typed(const PtySession& s) {
  const AdviceLine& first = kAllYesAdvice.front();
  const std::string shown = s.row_text(first.row);
  const int row = s.cursor().row;
  return shown.size() > 8 && ("    " + first.text).starts_with(shown) && row >= first.row &&
         row <= kAllYesAdvice[2].row;
}

// The rows that hold anything, for checking that a screen shows only what it should.
inline std::vector<int> rows_with_text(const PtySession& s) {
  std::vector<int> rows;
  for (int r = 1; r <= s.screen().rows(); ++r) {
    if (!s.row_text(r).empty()) rows.push_back(r);
  }
  return rows;
}

// What the program writes last on a terminal, after the normal rendition:
// a line for the shell's prompt, and the rows below it erased in the
// shell's colours. Here after output processing, which turns "\n" into
// "\r\n".
inline const std::string kLineForTheShell = "\r\r\n\x1b[J";

// The last rendition a program's output set (what the shell's prompt after
// it is shown in), or "" for none.
inline std::string last_rendition(const std::string& out) {
  const std::size_t end = out.rfind('m');
  const std::size_t start = out.rfind("\x1b[", end);
  return start == std::string::npos ? "" : out.substr(start, end - start + 1);
}

}  // namespace e2e
