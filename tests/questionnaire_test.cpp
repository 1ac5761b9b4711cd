// The five question screens, the next-question prompt and the AnswerTotal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "evaluation/questionnaire.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using namespace testing_support;

// Plays key strings through the whole program and checks the questionnaire from two sides: the
// bytes written and the total left in the console's counter. The two helpers here build a
// question's screen and the prompt between questions, and the tests join them with echoed keys in
// the order the program should write them. A run starts at the opening menu, so its keys begin
// with "2", and an Enter is needed between one answer and the next question. Where the keys run
// out early, the program is left waiting and its state at that point is examined.
std::string question_screen(int question) {
  return kBell + kClear + paced(32, 8, 5, cp932(expected::kQuestions[static_cast<std::size_t>(question - 1)])) +
         rendition(36) + cursor(11, 1) + cp932(expected::kAnswerInstructions);
}
// Here the cursor is placed before the rendition is set, the reverse of the answer instructions
// above, and the order matters to the comparison. The text is expected in one piece, not typed out
// in steps.
std::string next_question_screen() {
  return kBell + kClear + cursor(17, 45) + rendition(33) + cp932(expected::kNextQuestionPrompt);
}

TEST(Questionnaire, TheTextsHaveTheirByteCounts) {
  // In question order. Question 5, for example, is 27 full-width characters, 54 bytes.
  const std::size_t sizes[] = {64, 60, 60, 52, 54};
  for (std::size_t q = 0; q < 5; ++q) EXPECT_EQ(cp932(expected::kQuestions[q]).size(), sizes[q]);
  EXPECT_EQ(cp932(expected::kAnswerInstructions).size(), 123u);
  EXPECT_EQ(cp932(expected::kNextQuestionPrompt).size(), 22u);
}

TEST(Questionnaire, AsksTheFiveQuestionsWithANextQuestionScreenBeforeEachButTheFirst) {
  // After the menu's "2" come the answers 0, 1, 0, 1, 0 with Enter between them; no Enter follows
  // the fifth.
  const auto run = run_program("20\r1\r0\r1\r0");
  std::string expected = menu_prompt() + "2" + question_screen(1) + "0";
  const char* answers[] = {"1", "0", "1", "0"};
  // The array starts at question 2, hence the index q - 2; question 1 and its "0" are already in
  // the expected text.
  for (int q = 2; q <= 5; ++q) expected += next_question_screen() + "\r" + question_screen(q) + answers[q - 2];
  const std::string tail = after(run->output(), menu_prompt());
  // Only the questionnaire's part is compared here. What follows must begin with clear and then
  // bell, the reverse of a question screen, so a sixth question would not pass for the diagnosis.
  EXPECT_EQ(tail.substr(0, expected.size()), expected);
  // The diagnosis follows the fifth answer at once, without a prompt.
  EXPECT_EQ(tail.substr(expected.size(), kClear.size() + kBell.size()), kClear + kBell);
}

TEST(Questionnaire, EachQuestionIsTypedOutOneCharacterPerStep) {
  const auto run = run_program("2");
  // Question 1, 64 bytes, is all there is before the first read.
  EXPECT_EQ(run->pauses().size(), 32u);
}

struct TotalCase {
  // One "0" or "1" per question from question 1 on; fewer than five leave the questionnaire
  // unfinished.
  std::string answers;
  evaluation::AnswerTotal total;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.answers; }

class AnswerTotals : public ::testing::TestWithParam<TotalCase> {};

TEST_P(AnswerTotals, HaveOneDigitPerQuestionOneForNoAndTwoForYes) {
  const std::string& a = GetParam().answers;
  const auto run = run_program(questionnaire_keys(a));
  // Question 1 has the ten-thousands place and question 5 the units. "0001" gives 10000 + 1000 +
  // 100 + 20 = 11120, the last 0 standing for a question not answered yet, which is why "no"
  // counts 1 and not 0.
  EXPECT_EQ(run->get_counter(evaluation::kAnswerTotalCell), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTotals,
                         ::testing::Values(TotalCase{"00000", 11111}, TotalCase{"11111", 22222},
                                           TotalCase{"10110", 21221}, TotalCase{"01011", 12122},
                                           TotalCase{"1", 20000}, TotalCase{"10", 21000},
                                           TotalCase{"0001", 11120}));

TEST(Questionnaire, EnterAndSpaceAtAQuestionArePassedOver) {
  const auto run = run_program("2\r 0");
  // Both blanks are echoed, but there is no beep and the question is not written again; the "0"
  // after them still answers question 1.
  EXPECT_EQ(after(run->output(), question_screen(1)), question_screen(1) + "\r 0" + next_question_screen());
  EXPECT_EQ(run->get_counter(0), 10000);
}

struct InvalidAnswer {
  std::string name;
  std::string key;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const InvalidAnswer& c, std::ostream* os) { *os << c.name; }

class InvalidAnswers : public ::testing::TestWithParam<InvalidAnswer> {};

TEST_P(InvalidAnswers, BeepThenGoToTheReturnPromptOverTheQuestion) {
  const auto run = run_program("2" + GetParam().key);
  EXPECT_EQ(after(run->output(), question_screen(1)), question_screen(1) + GetParam().key + kBell + return_prompt());
}

// "m" is among the wrong answers: it is no shortcut to the menu from a question.
INSTANTIATE_TEST_SUITE_P(Keys, InvalidAnswers,
                         ::testing::Values(InvalidAnswer{"M", "m"}, InvalidAnswer{"Two", "2"},
                                           InvalidAnswer{"UpperA", "A"}, InvalidAnswer{"Question", "?"},
                                           InvalidAnswer{"Katakana", "\xb1"}),
                         [](const auto& info) { return info.param.name; });

TEST(Questionnaire, MAtAQuestionNeedsASecondMToReachTheMenu) {
  const auto run = run_program("2mm");
  EXPECT_EQ(after(run->output(), question_screen(1)),
            question_screen(1) + "m" + kBell + return_prompt() + "m" + kStartup + opening_menu() + menu_prompt());
}

TEST(Questionnaire, AFullWidthDigitIsGivenUpAndItsSecondByteMeetsTheReturnPrompt) {
  for (const std::string fullwidth : {"\x82\x50", "\x82\x4f"}) {
    // The first byte, 0x82, is a wrong answer, so it beeps and brings the return prompt. The
    // second, 0x50 or 0x4F, is then a wrong key there and only types the prompt out again.
    const auto run = run_program("2" + fullwidth);
    EXPECT_EQ(after(run->output(), question_screen(1)),
              question_screen(1) + fullwidth.substr(0, 1) + kBell + return_prompt() + fullwidth.substr(1) + return_prompt());
  }
}

struct NextQuestionKey {
  std::string name;
  std::string key;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const NextQuestionKey& c, std::ostream* os) { *os << c.name; }

class NextQuestionOtherKeys : public ::testing::TestWithParam<NextQuestionKey> {};

// The one step that cannot go on: the program ends, writing nothing more.
TEST_P(NextQuestionOtherKeys, EndTheProgramAtOnceWithStatusZero) {
  // The "\r0" behind the key would open question 2 and answer it if the program still read keys.
  const auto run = run_program("21" + GetParam().key + "\r0");
  EXPECT_EQ(after(run->output(), question_screen(1)), question_screen(1) + "1" + next_question_screen() + GetParam().key);
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::Program);
  EXPECT_EQ(run->exit_status(), 0);
}

// A line feed is among them: only the carriage return counts as Enter.
INSTANTIATE_TEST_SUITE_P(Keys, NextQuestionOtherKeys,
                         ::testing::Values(NextQuestionKey{"Space", " "}, NextQuestionKey{"M", "m"},
                                           NextQuestionKey{"LineFeed", "\n"}, NextQuestionKey{"Zero", "0"},
                                           NextQuestionKey{"Escape", "\x1b"}),
                         [](const auto& info) { return info.param.name; });

TEST(Questionnaire, EveryByteButEnterAtTheNextQuestionPromptEndsTheProgram) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 13 || byte == console::kBreakKey) continue;
    // Appending by count keeps byte 0 in the keys.
    const auto run = run_program(std::string("21").append(1, static_cast<char>(byte)).append("\r0"));
    EXPECT_EQ(run->ending(), ScriptedConsole::Ending::Program) << "byte " << byte;
    EXPECT_TRUE(run->output().ends_with(next_question_screen() + static_cast<char>(byte))) << "byte " << byte;
  }
}

TEST(Questionnaire, OnlyTheTwoHalfWidthDigitsAreAnswers) {
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes the answer prompt passes over. The program goes on waiting at the question after them,
    // so neither ending checked below applies.
    const bool blank = byte <= 32 || byte == 127 || byte == 128 || byte >= 253;
    if (blank || byte == console::kBreakKey) continue;
    const auto run = run_program(std::string("2").append(1, static_cast<char>(byte)));
    const bool answer = byte == '0' || byte == '1';
    // This check and the next are opposites: a byte leads either to the next-question screen or to
    // a beep and the return prompt.
    EXPECT_EQ(run->output().ends_with(next_question_screen()), answer) << "byte " << byte;
    EXPECT_EQ(run->output().ends_with(std::string{static_cast<char>(byte)} + kBell + return_prompt()), !answer)
        << "byte " << byte;
  }
}

TEST(Questionnaire, StartingAgainAfterGivingUpBeginsAtQuestionOneFromZero) {
  // Given up at question 3, back to the menu, then a whole new questionnaire.
  const auto run = run_program("21\r0\rxm" "20\r0\r0\r0\r0");
  // The first questionnaire leaves 20000 + 1000 = 21000 in the cell. Added to that, five times
  // "no" would give 32111 instead of 11111.
  EXPECT_EQ(run->get_counter(0), 11111);
  const std::string start = menu_prompt() + "2" + question_screen(1) + "0" + next_question_screen();
  // The search from the end finds the second questionnaire; the check that it differs from the
  // first match makes sure there were two.
  const std::size_t second = run->output().rfind(menu_prompt() + "2");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(second, run->output().find(menu_prompt() + "2"));
  EXPECT_EQ(run->output().substr(second, start.size()), start);
}

}  // namespace
