// Where the program under test is, and how a test starts it.
#pragma once

#include <string>

#include "launch.h"
#include "pty_session.h"

namespace e2e {

// The program as shipped, and a build whose pause is shortened at compile
// time so that typed-out text does not slow the suite down.
inline const std::string kShippedProgram = MCEVAL_SHIPPED_BINARY;
inline const std::string kFastProgram = MCEVAL_FASTPAUSE_BINARY;

inline Launch fast_program(std::vector<std::string> env = {"LANG=C.UTF-8"}) {
  return Launch{.path = kFastProgram, .env = std::move(env)};
}

// ANSI colour numbers, as the screen reports them.
inline constexpr int kGreen = 2;
inline constexpr int kYellow = 3;
inline constexpr int kCyan = 6;
inline constexpr int kWhite = 7;

inline const std::string kMenuPrompt = "番号(半角小文字)を入力";
inline const std::string kReturnPromptEnd = "メニューに戻ります。";
inline const std::string kNextQuestionPrompt = "次の質問．ﾘﾀｰﾝ･ｷｰ入力";
inline const std::string kAnswerLineTwoEnd = "を入力して下さい。";

// True once the menu prompt stands at row 20 and waits with the cursor after it.
inline bool at_menu_prompt(const PtySession& s) {
  return s.row_text(20) == "         " + kMenuPrompt && s.cursor() == Pos{20, 33};
}

// True once a question's instructions are complete and the answer is awaited.
inline bool at_question(const PtySession& s) {
  return s.row_text(12).ends_with(kAnswerLineTwoEnd) && s.cursor() == Pos{12, 71};
}

inline bool at_return_prompt(const PtySession& s) {
  return s.row_text(24).ends_with(kReturnPromptEnd) && s.cursor().row == 24;
}

// The rows that hold anything, for checking that a screen shows only what it should.
inline std::vector<int> rows_with_text(const PtySession& s) {
  std::vector<int> rows;
  for (int r = 1; r <= 25; ++r) {
    if (!s.row_text(r).empty()) rows.push_back(r);
  }
  return rows;
}

}  // namespace e2e
