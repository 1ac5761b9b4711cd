// The diagnosis: the five answers become an AnswerCode, and a fixed table of
// 32 rules picks the one advice screen shown for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "evaluation/questionnaire.h"
#include "evaluation/record_keeper.h"
#include "evaluation/screen.h"

namespace evaluation {

// The AnswerTotal minus kAnswerCodeBias: its decimal digits, from the
// ten-thousands digit down, are the answers to questions 1 to 5, 1 for
// Affirmative and 0 for Negative (written out, 10110 reads "1, 0, 1, 1, 0").
using AnswerCode = std::int32_t;
inline constexpr AnswerTotal kAnswerCodeBias = 11111;

enum class AdviceScreen {
  AllClear,
  BankAngle,
  BrakeSystem,
  PowertrainTuning,
  VibrationMeasurement,
  FrameRigidity,
  WheelAlignmentFault,
  CasterTrailFault,
  SteeringAxisFault,
  TyreFault,
  WeightDistributionFault,
  SeparateProblems,
  AllAffirmative,
  CannotJudge,
};
inline constexpr int kAdviceScreenCount = 14;

struct DiagnosisRule {
  AnswerCode code;
  AdviceScreen screen;
};

// One rule for each code five answers can give, in ascending code order,
// which is also the order they are tried in. The codes are decimal numbers
// whose digits are the answers; leading zeros are left off (1110 is 01110).
inline constexpr std::array<DiagnosisRule, 32> kDiagnosisRules = {{
    {0, AdviceScreen::AllClear},
    {1, AdviceScreen::FrameRigidity},
    {10, AdviceScreen::VibrationMeasurement},
    {11, AdviceScreen::SeparateProblems},
    {100, AdviceScreen::PowertrainTuning},
    {101, AdviceScreen::SeparateProblems},
    {110, AdviceScreen::SeparateProblems},
    {111, AdviceScreen::SeparateProblems},
    {1000, AdviceScreen::BrakeSystem},
    {1001, AdviceScreen::SeparateProblems},
    {1010, AdviceScreen::SeparateProblems},
    {1011, AdviceScreen::WeightDistributionFault},
    {1100, AdviceScreen::SeparateProblems},
    {1101, AdviceScreen::SeparateProblems},
    {1110, AdviceScreen::WheelAlignmentFault},
    {1111, AdviceScreen::CasterTrailFault},
    {10000, AdviceScreen::BankAngle},
    {10001, AdviceScreen::SeparateProblems},
    {10010, AdviceScreen::SeparateProblems},
    {10011, AdviceScreen::SeparateProblems},
    {10100, AdviceScreen::SeparateProblems},
    {10101, AdviceScreen::SeparateProblems},
    {10110, AdviceScreen::TyreFault},
    {10111, AdviceScreen::SeparateProblems},
    {11000, AdviceScreen::SeparateProblems},
    {11001, AdviceScreen::SeparateProblems},
    {11010, AdviceScreen::SeparateProblems},
    {11011, AdviceScreen::SteeringAxisFault},
    {11100, AdviceScreen::SeparateProblems},
    {11101, AdviceScreen::SeparateProblems},
    {11110, AdviceScreen::SeparateProblems},
    {11111, AdviceScreen::AllAffirmative},
}};

// The first rule whose code equals the given one; CannotJudge when none does.
// Wide enough that any total minus the bias is exact.
AdviceScreen diagnose(std::int64_t code);

// The answers a code stands for, when it is one of the 32 that five answers
// give.
std::optional<std::array<Answer, kQuestionCount>> answers_of(std::int64_t code);

// The five answers as they leave the dialogue (a record, the summary, the
// page's lines): made once from the AnswerCode the diagnosis computed, and
// the one place their code's text and their advice come from.
class GivenAnswers {
 public:
  // All Negative, as 00000 gives them.
  constexpr GivenAnswers() = default;
  // The answers a code stands for, when it is one of the 32 that five
  // answers give.
  static std::optional<GivenAnswers> of(std::int64_t code);

  AnswerCode code() const { return code_; }
  // In question order.
  std::array<Answer, kQuestionCount> answers() const;
  // Whether the symptom of the question at index (0 for question 1) was felt.
  bool felt(std::size_t index) const;
  // The code with its leading zeros, a digit for each question: "01100".
  std::string code_text() const;
  AdviceScreen screen() const;
  // The advice screen's first line, code page 932: what a record names the
  // advice by.
  console::Text advice() const;

  bool operator==(const GivenAnswers&) const = default;

 private:
  explicit constexpr GivenAnswers(AnswerCode code) : code_(code) {}
  AnswerCode code_ = 0;
};

// Hands the evaluation to the keeper before the advice is drawn, so that an
// advice on the screen is a record kept.
Screen run_diagnosis(console::Console& console, RecordKeeper& records = no_records());
void show_advice(console::Console& console, AdviceScreen screen);
// The screen's first line, code page 932: what a record names the advice by.
console::Text first_advice_line(AdviceScreen screen);

}  // namespace evaluation
