// The five question screens, the next-question prompt and the AnswerTotal.
// What the answer prompt and the next-question prompt do with every byte is
// in prompt_keys_test.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "evaluation/questionnaire.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using namespace testing_support;

TEST(Questionnaire, AsksTheFiveQuestionsWithANextQuestionScreenBeforeEachButTheFirst) {
  const auto run = run_program("20\r1\r0\r1\r0");
  std::string expected = menu_prompt() + "2" + question_screen(1) + "0";
  const char* answers[] = {"1", "0", "1", "0"};
  for (int q = 2; q <= 5; ++q) expected += next_question_screen() + "\r" + question_screen(q) + answers[q - 2];
  const std::string tail = after(run->output(), menu_prompt());
  EXPECT_EQ(tail.substr(0, expected.size()), expected);
  // The diagnosis follows the fifth answer at once, without a prompt.
  EXPECT_EQ(tail.substr(expected.size(), kClear.size() + kBell.size()), kClear + kBell);
}

struct PacingCase {
  int question;
  std::size_t steps;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PacingCase& c, std::ostream* os) { *os << "question " << c.question; }

class QuestionPacing : public ::testing::TestWithParam<PacingCase> {};

// The questions are full-width throughout: one character a step, each step
// on the screen before its pause.
TEST_P(QuestionPacing, TypesTheQuestionOutOneCharacterPerStep) {
  std::string keys = "2";
  for (int q = 1; q < GetParam().question; ++q) keys += "0\r";
  const auto run = run_program(keys);
  const std::string& out = run->output();
  const std::size_t start = out.rfind(rendition(32) + cursor(8, 5));
  ASSERT_NE(start, std::string::npos);
  std::size_t from = start + (rendition(32) + cursor(8, 5)).size();
  std::size_t steps = 0;
  for (std::size_t at : run->pauses()) {
    if (at <= start) continue;
    EXPECT_EQ(at - from, 2u) << "step " << steps;
    from = at;
    ++steps;
  }
  EXPECT_EQ(steps, GetParam().steps);
  EXPECT_EQ(out.substr(from), rendition(36) + cursor(11, 1) + cp932(expected::kAnswerInstructions));
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionPacing,
                         ::testing::Values(PacingCase{1, 32}, PacingCase{2, 30}, PacingCase{3, 30}, PacingCase{4, 26},
                                           PacingCase{5, 27}),
                         [](const auto& info) { return "Question" + std::to_string(info.param.question); });

struct TotalCase {
  std::string answers;
  evaluation::AnswerTotal total;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.answers; }

class AnswerTotals : public ::testing::TestWithParam<TotalCase> {};

TEST_P(AnswerTotals, HaveOneDigitPerQuestionOneForNoAndTwoForYes) {
  const std::string& a = GetParam().answers;
  const auto run = run_program(questionnaire_keys(a));
  EXPECT_EQ(run->get_counter(evaluation::kAnswerTotalCell), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTotals,
                         ::testing::Values(TotalCase{"00000", 11111}, TotalCase{"11111", 22222},
                                           TotalCase{"10110", 21221}, TotalCase{"01011", 12122}, TotalCase{"0", 10000},
                                           TotalCase{"1", 20000}, TotalCase{"10", 21000}, TotalCase{"0001", 11120}));

TEST(Questionnaire, MAtAQuestionNeedsASecondMToReachTheMenu) {
  const auto run = run_program("2mm");
  EXPECT_EQ(after(run->output(), question_screen(1)),
            question_screen(1) + "m" + kBell + return_prompt() + "m" + kStartup + opening_menu() + menu_prompt());
}

TEST(Questionnaire, AFullWidthDigitIsGivenUpAndItsSecondByteMeetsTheReturnPrompt) {
  for (const std::string fullwidth : {"\x82\x50", "\x82\x4f"}) {
    const auto run = run_program("2" + fullwidth);
    EXPECT_EQ(after(run->output(), question_screen(1)), question_screen(1) + fullwidth.substr(0, 1) + kBell +
                                                            return_prompt() + fullwidth.substr(1) + return_prompt());
  }
}

struct WayIn {
  std::string name;
  std::string keys;  // from the opening menu into a questionnaire
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WayIn& c, std::ostream* os) { *os << c.name; }

class StartingAgain : public ::testing::TestWithParam<WayIn> {};

// Given up at question 3 with 21000 left in the cell, back to the menu, then
// a whole new questionnaire: five "0" give the screen of code 0, which a
// total not begun again from 0 would not reach.
TEST_P(StartingAgain, BeginsAtQuestionOneFromZero) {
  const auto run = run_program("21\r0\rxm" + GetParam().keys + "0\r0\r0\r0\r0");
  const std::string& out = run->output();
  const std::size_t second_cycle = out.rfind(kStartup + opening_menu());
  ASSERT_NE(second_cycle, out.find(kStartup + opening_menu()));
  const std::string second = out.substr(second_cycle);
  EXPECT_TRUE(after(second, question_screen(1)).starts_with(question_screen(1) + "0" + next_question_screen()));
  EXPECT_TRUE(second.ends_with(paced(37, 11, 5, cp932(expected::kAllClear[3].text)) + return_prompt()));
  EXPECT_EQ(run->get_counter(evaluation::kAnswerTotalCell), 11111);
}

INSTANTIATE_TEST_SUITE_P(Ways, StartingAgain,
                         ::testing::Values(WayIn{"MenuChoiceTwo", "2"}, WayIn{"TableScreenN", "1n"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
