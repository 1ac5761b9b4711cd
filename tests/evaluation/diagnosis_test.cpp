// The 32 rules, the advice screens they pick and the screen for a total that
// no rule knows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "evaluation/diagnosis.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using expected::AdviceLine;
using namespace testing_support;

std::string advice_screen(const std::vector<AdviceLine>& lines) {
  std::string out = kClear + rendition(0);
  int row = 5;
  for (const AdviceLine& line : lines) {
    out += paced(line.attribute, row, 5, cp932(line.text));
    row += 2;
  }
  return out;
}

struct RuleCase {
  std::string answers;  // the keys for questions 1 to 5
  const std::vector<AdviceLine>* screen;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.answers; }

std::vector<RuleCase> all_rules() {
  using namespace expected;
  const std::vector<AdviceLine>* S = &kSeparateProblems;
  // clang-format off
  return {
      {"00000", &kAllClear}, {"00001", &kFrameRigidity}, {"00010", &kVibrationMeasurement}, {"00011", S},
      {"00100", &kPowertrainTuning}, {"00101", S}, {"00110", S}, {"00111", S},
      {"01000", &kBrakeSystem}, {"01001", S}, {"01010", S}, {"01011", &kWeightDistributionFault},
      {"01100", S}, {"01101", S}, {"01110", &kWheelAlignmentFault}, {"01111", &kCasterTrailFault},
      {"10000", &kBankAngle}, {"10001", S}, {"10010", S}, {"10011", S},
      {"10100", S}, {"10101", S}, {"10110", &kTyreFault}, {"10111", S},
      {"11000", S}, {"11001", S}, {"11010", S}, {"11011", &kSteeringAxisFault},
      {"11100", S}, {"11101", S}, {"11110", S}, {"11111", &kAllAffirmative},
  };
  // clang-format on
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

// After the fifth answer: a cleared screen, the bell, the advice typed out
// line by line on a screen cleared again, then only the return prompt.
TEST_P(Rules, TheFiveAnswersGiveTheirOneAdviceScreen) {
  const std::string& a = GetParam().answers;
  const auto run = run_program(questionnaire_keys(a));
  const std::string fifth_answer = cp932(expected::kAnswerInstructions) + a[4];
  const std::size_t at = run->output().rfind(fifth_answer);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(run->output().substr(at + fifth_answer.size()),
            kClear + kBell + advice_screen(*GetParam().screen) + return_prompt());
}

INSTANTIATE_TEST_SUITE_P(AllCodes, Rules, ::testing::ValuesIn(all_rules()),
                         [](const auto& info) { return "Answers" + info.param.answers; });

TEST(Diagnosis, ATotalNoRuleKnowsGivesCannotJudgeOnRowFive) {
  for (const std::int32_t total : {12345, 0, -1, 11110, 22223, 2147483647, -2147483647 - 1}) {
    ScriptedConsole console("");
    console.set_counter(evaluation::kAnswerTotalCell, total);
    console.run([](console::Console& c) {
      const evaluation::Screen next = evaluation::run_diagnosis(c);
      EXPECT_EQ(next, evaluation::Screen::ReturnPrompt);
    });
    EXPECT_EQ(console.output(), kClear + kBell + advice_screen(expected::kCannotJudge)) << "total " << total;
  }
}

}  // namespace
