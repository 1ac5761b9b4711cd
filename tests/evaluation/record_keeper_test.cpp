// What the dialogue hands its record keeper: each evaluation that reaches
// its advice, once, before the advice is drawn; nothing for a questionnaire
// given up, and the same screens as without a keeper.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "evaluation/diagnosis.h"
#include "evaluation/main_loop.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using evaluation::Answer;
using namespace testing_support;

struct Kept {
  std::string answers;    // "10110"
  std::string advice;     // code page 932
  std::size_t output_at;  // how much had been written when it was handed over
};

class KeptRecords final : public evaluation::RecordKeeper {
 public:
  explicit KeptRecords(const ScriptedConsole& console) : console_(console) {}
  void keep(const evaluation::GivenAnswers& given) override {
    std::string answers;
    for (const Answer a : given.answers()) answers += a == Answer::Affirmative ? '1' : '0';
    kept.push_back({answers, std::string(given.advice()), console_.output().size()});
  }
  std::vector<Kept> kept;

 private:
  const ScriptedConsole& console_;
};

// Runs the whole program on keys with a keeper; the console and what it kept.
struct KeeperRun {
  std::unique_ptr<ScriptedConsole> console;
  std::vector<Kept> kept;
};

KeeperRun run_keeping(const std::string& keys) {
  KeeperRun run{std::make_unique<ScriptedConsole>(keys), {}};
  KeptRecords records(*run.console);
  run.console->run([&records](console::Console& c) { evaluation::run_evaluation(c, records); });
  run.kept = records.kept;
  return run;
}

TEST(RecordKeeper, GetsEachAdviceReachedWithItsAnswersAndFirstLine) {
  const std::string keys =
      questionnaire_keys("10110") + "m" + questionnaire_keys("11111") + "m" + questionnaire_keys("00000") + "m3";
  const KeeperRun run = run_keeping(keys);
  ASSERT_EQ(run.kept.size(), 3u);
  EXPECT_EQ(run.kept[0].answers, "10110");
  EXPECT_EQ(run.kept[0].advice, cp932(expected::kTyreFault.front().text));
  EXPECT_EQ(run.kept[1].answers, "11111");
  EXPECT_EQ(run.kept[1].advice, cp932(expected::kAllAffirmative.front().text));
  EXPECT_EQ(run.kept[2].answers, "00000");
  EXPECT_EQ(run.kept[2].advice, cp932(expected::kAllClear.front().text));
}

// Handed over when nothing of the advice is out yet, and the screens are the
// ones written without a keeper.
TEST(RecordKeeper, IsHandedTheRecordBeforeTheAdviceIsDrawn) {
  const std::string keys = questionnaire_keys("01110") + "m3";
  const KeeperRun run = run_keeping(keys);
  ASSERT_EQ(run.kept.size(), 1u);
  const std::string& out = run.console->output();
  const std::string before = out.substr(0, run.kept[0].output_at);
  EXPECT_TRUE(before.ends_with(kClear + kBell)) << "kept at " << run.kept[0].output_at;
  EXPECT_EQ(out.find(cp932(expected::kWheelAlignmentFault.front().text)) > run.kept[0].output_at, true);
  EXPECT_EQ(out, run_program(keys)->output());
}

TEST(RecordKeeper, GetsNothingForAQuestionnaireGivenUpOrBrokenOff) {
  for (const std::string& keys : {std::string("2") + "1\r0\rx" + "m3",       // a wrong answer key
                                  std::string("2") + "1\r0x",                // no Enter before question 3
                                  std::string("2") + "1\r0\r1\r1\r\x03"}) {  // the break key
    EXPECT_TRUE(run_keeping(keys).kept.empty()) << keys;
  }
}

TEST(RecordKeeper, CodesFiveAnswersGiveAreTheOnlyOnesWithAnswers) {
  const std::array<Answer, 5> one_zero_one_one_zero = {Answer::Affirmative, Answer::Negative, Answer::Affirmative,
                                                       Answer::Affirmative, Answer::Negative};
  EXPECT_EQ(evaluation::answers_of(10110), one_zero_one_one_zero);
  EXPECT_EQ(evaluation::answers_of(0), (std::array<Answer, 5>{}));
  for (const std::int64_t code : {-1LL, 2LL, 12345LL, 100000LL, 111111LL, 1234LL}) {
    EXPECT_FALSE(evaluation::answers_of(code)) << code;
  }
}

// What leaves the dialogue: each of the 32 codes keeps its leading zeros
// in its text, its digits as its answers, and the advice its rule gives.
TEST(GivenAnswers, AreTheCodesDigitsAndTheAdviceItsRuleGives) {
  for (const evaluation::DiagnosisRule& rule : evaluation::kDiagnosisRules) {
    const std::optional<evaluation::GivenAnswers> given = evaluation::GivenAnswers::of(rule.code);
    ASSERT_TRUE(given) << rule.code;
    std::string digits = std::to_string(rule.code);
    digits.insert(0, 5 - digits.size(), '0');
    EXPECT_EQ(given->code(), rule.code);
    EXPECT_EQ(given->code_text(), digits);
    for (std::size_t q = 0; q < digits.size(); ++q) {
      EXPECT_EQ(given->felt(q), digits[q] == '1') << digits;
      EXPECT_EQ(given->answers()[q] == Answer::Affirmative, digits[q] == '1') << digits;
    }
    EXPECT_EQ(given->screen(), rule.screen) << digits;
    EXPECT_EQ(given->advice(), evaluation::first_advice_line(rule.screen)) << digits;
  }
  EXPECT_EQ(evaluation::GivenAnswers().code_text(), "00000");
  for (const std::int64_t code : {-1LL, 2LL, 12345LL, 100000LL}) EXPECT_FALSE(evaluation::GivenAnswers::of(code));
}

}  // namespace
