/*
 * Asks the five questions one after another and builds the total the diagnosis decodes.
 * run_questionnaire zeroes the counter cell, then ask_question adds one weighted digit per valid
 * answer, with wait_for_next_question between questions. A wrong answer key leads to the return
 * prompt, while a key other than Enter between questions ends the program.
 */
#include "evaluation/questionnaire.h"

#include <array>
#include <optional>

#include "console/control_bytes.h"
#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"
#include "evaluation/paced_output.h"

namespace evaluation {

namespace {

using console::Text;

// In question order, one per Symptom. Question 2 is put negatively, so that
// "1" always means the symptom was there.
constexpr std::array<Text, kQuestionCount> kQuestionTexts = {
    u8"１．直線路のノーマル中速度において，ハンドル・シミーを感じたか？"_cp932,
    u8"２．コーナーリングにおいて，バンキング維持ができなかったか？"_cp932,
    u8"３．低・中・高速時のブレーキング制御に不安感がありましたか？"_cp932,
    u8"４．急発進加速において，車体の横揺れを感じましたか？"_cp932,
    u8"５．高定速時において，ハンドルに振動の漸増を感じたか？"_cp932,
};
// Sizes are in bytes; all are even, so write_paced sends each question in full pairs.
static_assert(kQuestionTexts[0].size() == 64 && kQuestionTexts[1].size() == 60 && kQuestionTexts[2].size() == 60 &&
              kQuestionTexts[3].size() == 52 && kQuestionTexts[4].size() == 54);

// Ends at row 12, column 71, where the answer key is echoed.
constexpr Text kAnswerInstructionText =
    u8"                あなたの官能訴求が｢肯定｣なら －＞ 1\r\n"
    u8"                                  ｢否定｣なら －＞ 0 を入力して下さい。"_cp932;
static_assert(kAnswerInstructionText.size() == 123);

constexpr Text kNextQuestionPromptText = u8"次の質問．ﾘﾀｰﾝ･ｷｰ入力 "_cp932;
static_assert(kNextQuestionPromptText.size() == 22);

constexpr int kQuestionRow = 8;
constexpr int kQuestionColumn = 5;
constexpr int kInstructionRow = 11;
constexpr int kInstructionColumn = 1;
constexpr int kNextQuestionRow = 17;
constexpr int kNextQuestionColumn = 45;
constexpr int kNegativeKey = '0';
constexpr int kAffirmativeKey = '1';

std::optional<Answer> answer_for_key(int key) {
  switch (key) {
    case kNegativeKey:
      return Answer::Negative;
    case kAffirmativeKey:
      return Answer::Affirmative;
    default:
      return std::nullopt;
  }
}

}  // namespace

Screen run_questionnaire(console::Console& console) {
  // Needed on every run because ask_question only adds: digits from an earlier or abandoned round
  // would otherwise stay in the sum.
  console.set_counter(kAnswerTotalCell, 0);
  for (int question = 1; question <= kQuestionCount; ++question) {
    // Question 1 skips the wait, as the test on the number short-circuits.
    if (question > 1 && !wait_for_next_question(console)) return Screen::Ended;
    // Given up: the answers so far count for nothing.
    if (!ask_question(console, question)) return Screen::ReturnPrompt;
  }
  return Screen::Diagnosis;
}

bool ask_question(console::Console& console, int question) {
  console.write_char(console::kBell);
  console.clear_screen();
  write_paced(console, kGreen, kQuestionRow, kQuestionColumn, kQuestionTexts[static_cast<std::size_t>(question - 1)]);
  show_answer_instructions(console);
  const std::optional<Answer> answer = answer_for_key(console.read_nonblank_key());
  // A wrong key is not asked for again, and the total is left untouched.
  if (!answer) {
    console.write_char(console::kBell);
    return false;
  }
  const AnswerTotal total = console.get_counter(kAnswerTotalCell);
  // Each question fills its own decimal place, so nothing carries. After two Negatives the total
  // is 11000, and an Affirmative to question 3 adds 200 to make 11200. A full round lies between
  // 11111 and 22222.
  console.set_counter(kAnswerTotalCell, total + answer_weight(question, *answer));
  return true;
}

void show_answer_instructions(console::Console& console) {
  console.set_text_attribute(kCyan);
  console.move_cursor(kInstructionRow, kInstructionColumn);
  console.write_text(kAnswerInstructionText);
}

bool wait_for_next_question(console::Console& console) {
  console.write_char(console::kBell);
  console.clear_screen();
  console.move_cursor(kNextQuestionRow, kNextQuestionColumn);
  console.set_text_attribute(kYellow);
  console.write_text(kNextQuestionPromptText);
  // The key is consumed whatever it is, so there is no second try.
  return console.read_key() == console::kEnterKey;
}

}  // namespace evaluation
