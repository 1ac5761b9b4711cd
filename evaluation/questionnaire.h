// The rider questionnaire: five yes/no questions, one screen each, summed into
// the AnswerTotal that the diagnosis reads.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "evaluation/screen.h"

namespace evaluation {

enum class Answer {
  Negative,     // "0": the symptom was not felt
  Affirmative,  // "1": the symptom was felt
};

// One decimal digit per question, question 1 the ten-thousands digit: 1 for
// Negative, 2 for Affirmative.
using AnswerTotal = std::int32_t;
inline constexpr int kAnswerTotalCell = 0;
inline constexpr int kQuestionCount = 5;

// Question q weighs 10^(5-q) when Negative and twice that when Affirmative.
constexpr AnswerTotal answer_weight(int question, Answer answer) {
  AnswerTotal weight = 1;
  for (int q = question; q < kQuestionCount; ++q) weight *= 10;
  return answer == Answer::Affirmative ? 2 * weight : weight;
}

Screen run_questionnaire(console::Console& console);
// Returns true once a valid answer was added to the AnswerTotal; false after
// the beep for a key that is not an answer.
bool ask_question(console::Console& console, int question);
void show_answer_instructions(console::Console& console);
// Returns true on Enter; any other key means the cycle cannot go on.
bool wait_for_next_question(console::Console& console);

}  // namespace evaluation
