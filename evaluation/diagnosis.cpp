/*
 * Turns the total left by the questionnaire into one advice screen and types its text out line by
 * line. run_diagnosis takes the total from the console's counter cell, removes the bias, looks the
 * code up with diagnose, hands valid answers to the keeper and then draws through show_advice.
 * GivenAnswers wraps a code already checked by answers_of, so its methods need no error result.
 * The text tables are indexed by AdviceScreen value, and static assertions check their order,
 * their fit on the screen and the rule order at compile time.
 */
#include "evaluation/diagnosis.h"

#include <cstddef>
#include <span>

#include "console/control_bytes.h"
#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"
#include "evaluation/paced_output.h"

namespace evaluation {

namespace {

using console::Text;

struct AdviceLine {
  // Held for each line, not each screen: kAllAffirmativeLines changes colour after its third line.
  int attribute;
  Text text;
};

constexpr AdviceLine kAllClearLines[] = {
    {kWhite, u8"今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。"_cp932},
    {kWhite, u8"結果は大体「よし」となりましたが，これだけの試験で安心は禁物です。"_cp932},
    {kWhite, u8"評価項目の増加をしてＭＣの走行性能を正鵠に判定するものか，あるいは"_cp932},
    {kWhite, u8"この種の官能試験をテスト・ライダーの適正評価のものにして下さい。"_cp932},
};

constexpr AdviceLine kBankAngleLines[] = {
    {kWhite, u8"左右のコーナリングにおけるバンク角度の相違を明確にする必要があります。"_cp932},
    {kWhite, u8"Ｓ字コーナリングの特性も官能訴求し，統計的処理を行って下さい。"_cp932},
};

constexpr AdviceLine kBrakeSystemLines[] = {
    {kWhite, u8"ブレーキ系統の全般について調査が必要です。ドラムとシュウの当たりや"_cp932},
    {kWhite, u8"リンケージ・ケーブルまわり，レバー剛性，ペダル類の構造考察をする"_cp932},
    {kWhite, u8"必要があります。"_cp932},
};

constexpr AdviceLine kPowertrainTuningLines[] = {
    {kWhite, u8"エンジン気化器の燃費混合，一次，二次減速比の組み合わせ，スロットルの"_cp932},
    {kWhite, u8"コントロール調整なども考察して下さい。車体剛性の追究以前の問題を"_cp932},
    {kWhite, u8"解決することが先決です。"_cp932},
};

constexpr AdviceLine kVibrationMeasurementLines[] = {
    {kWhite, u8"ベテラン・ライダーだけの官能訴求の問題です。振動測定器を用意して，"_cp932},
    {kWhite, u8"振動の漸増を具体的に把握して下さい。"_cp932},
};

constexpr AdviceLine kFrameRigidityLines[] = {
    {kWhite, u8"車体振動の漸増であれば，車体剛性の設計問題が絡んできます。"_cp932},
    {kWhite, u8"テスト・ライダーの多数の意見であれば，車体剛性の試験結果を考察して下さい。"_cp932},
};

// Chosen for 01110, the Wheel column of kCorrespondenceTable read from top to bottom. The caster,
// steering and tyre screens follow their columns in the same way: 01111, 11011 and 10110.
constexpr AdviceLine kWheelAlignmentFaultLines[] = {
    {kWhite, u8"試験ＭＣは前後車輪のアライメント（整列）が狂っていると推論されます。"_cp932},
    {kWhite, u8"計測・修正の上，再度走行試験で確認して下さい。"_cp932},
};

constexpr AdviceLine kCasterTrailFaultLines[] = {
    {kWhite, u8"前車輪のキャスター角とトールが不適当のようです。"_cp932},
    {kWhite, u8"念のためタイヤ圧，スポーク増し締めなどを行って再度試験をして下さい。"_cp932},
};

constexpr AdviceLine kSteeringAxisFaultLines[] = {
    {kWhite, u8"操舵回転軸の調整またはステァリング・バンパーの調整が必要のようです。"_cp932},
    {kWhite, u8"また，ハンドルのタイプを変更して再度試験を行って下さい。"_cp932},
};

constexpr AdviceLine kTyreFaultLines[] = {
    {kWhite, u8"タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。"_cp932},
    {kWhite, u8"別に用意したタイヤがあれば，それと交換して試験を行って下さい。"_cp932},
};

constexpr AdviceLine kWeightDistributionFaultLines[] = {
    {kWhite, u8"前後重量分布を変更して，再度試験を行って下さい。"_cp932},
    {kWhite, u8"乗車姿勢で分布の変更をするのを検討して下さい。"_cp932},
};

constexpr AdviceLine kSeparateProblemsLines[] = {
    {kWhite, u8"個別問題としての追究が必要です。どちらの訴求が強いかを明確にする"_cp932},
    {kWhite, u8"必要があるようです。"_cp932},
};

constexpr AdviceLine kAllAffirmativeLines[] = {
    {kYellow, u8"ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの"_cp932},
    {kYellow, u8"ではありません。すべての項目に否定されましたが，走行試験の対象になった"_cp932},
    {kYellow, u8"ＭＣはこのような入力がなされるものではありません。"_cp932},
    {kWhite, u8"プログラムを観察されたものとして容認いたします。"_cp932},
    {kWhite, u8"このプログラムを叩き台として，官能訴求の問題を追究して下さい。"_cp932},
};

// No rule names this screen; diagnose falls back to it for a code outside the table, and
// run_diagnosis then keeps no record.
constexpr AdviceLine kCannotJudgeLines[] = {
    {kWhite, u8"判定できない官能訴求が入力されました。再度試験を行って下さい。"_cp932},
};

struct AdviceScreenLines {
  AdviceScreen screen;
  // Only a view: the arrays above have static storage, so it stays valid for the whole run.
  std::span<const AdviceLine> lines;
};

// Each screen's lines, in the order of AdviceScreen, so that a screen's
// lines are found by its value (advice_of).
constexpr std::array<AdviceScreenLines, kAdviceScreenCount> kAdviceLines = {{
    {AdviceScreen::AllClear, kAllClearLines},
    {AdviceScreen::BankAngle, kBankAngleLines},
    {AdviceScreen::BrakeSystem, kBrakeSystemLines},
    {AdviceScreen::PowertrainTuning, kPowertrainTuningLines},
    {AdviceScreen::VibrationMeasurement, kVibrationMeasurementLines},
    {AdviceScreen::FrameRigidity, kFrameRigidityLines},
    {AdviceScreen::WheelAlignmentFault, kWheelAlignmentFaultLines},
    {AdviceScreen::CasterTrailFault, kCasterTrailFaultLines},
    {AdviceScreen::SteeringAxisFault, kSteeringAxisFaultLines},
    {AdviceScreen::TyreFault, kTyreFaultLines},
    {AdviceScreen::WeightDistributionFault, kWeightDistributionFaultLines},
    {AdviceScreen::SeparateProblems, kSeparateProblemsLines},
    {AdviceScreen::AllAffirmative, kAllAffirmativeLines},
    {AdviceScreen::CannotJudge, kCannotJudgeLines},
}};

// A row left out of kAdviceLines would be value-initialised at the end of the array, with screen 0
// (AllClear), and so fail this check just as two swapped rows do.
constexpr bool advice_is_in_screen_order() {
  for (std::size_t i = 0; i < kAdviceLines.size(); ++i) {
    if (static_cast<std::size_t>(kAdviceLines[i].screen) != i) return false;
  }
  return true;
}
static_assert(advice_is_in_screen_order());

constexpr std::span<const AdviceLine> advice_of(AdviceScreen screen) {
  return kAdviceLines[static_cast<std::size_t>(screen)].lines;
}

constexpr int kFirstAdviceRow = 5;
constexpr int kAdviceRowStep = 2;
constexpr int kAdviceColumn = 5;

constexpr bool advice_fits_the_screen() {
  for (const auto& [screen, lines] : kAdviceLines) {
    // first_advice_line takes the front line, so no screen may be empty. Five lines from row 5 in
    // steps of 2 use rows 5, 7, 9, 11 and 13, above the return prompt on row 24.
    if (lines.empty() || lines.size() > 5) return false;
    for (const AdviceLine& line : lines) {
      // Sizes are code page 932 bytes, two for a full-width character. From column 5, 76 bytes end
      // at column 80; an even size leaves write_paced no single byte at the end.
      if (line.text.size() % 2 != 0 || line.text.size() > 76) return false;
    }
  }
  return true;
}
static_assert(advice_fits_the_screen());

constexpr bool rules_are_in_code_order() {
  for (std::size_t i = 0; i < kDiagnosisRules.size(); ++i) {
    // Strictly ascending also rules out duplicates, so the first match in diagnose is the only
    // one.
    if (i > 0 && kDiagnosisRules[i - 1].code >= kDiagnosisRules[i].code) return false;
    // Takes digits off from the right; code 0 skips the loop and passes. A rule with a digit above
    // 1 could never match a set of answers.
    for (AnswerCode code = kDiagnosisRules[i].code; code != 0; code /= 10) {
      if (code % 10 > 1) return false;
    }
  }
  return true;
}
static_assert(rules_are_in_code_order());

}  // namespace

AdviceScreen diagnose(std::int64_t code) {
  for (const DiagnosisRule& rule : kDiagnosisRules) {
    if (rule.code == code) return rule.screen;
  }
  return AdviceScreen::CannotJudge;
}

std::optional<std::array<Answer, kQuestionCount>> answers_of(std::int64_t code) {
  // Needed because the remainder of a negative number is not positive: -1 would pass the digit
  // test below and read as all Negative.
  if (code < 0) return std::nullopt;
  std::array<Answer, kQuestionCount> answers{};
  // Runs from question 5 back to question 1, since the last digit is question 5's. 10110 yields 0,
  // 1, 1, 0, 1 and leaves 0.
  for (int q = kQuestionCount - 1; q >= 0; --q, code /= 10) {
    const std::int64_t digit = code % 10;
    if (digit > 1) return std::nullopt;
    answers[static_cast<std::size_t>(q)] = digit == 1 ? Answer::Affirmative : Answer::Negative;
  }
  // Something left over means more than five digits: 100000 gives five zeros and leaves 1.
  if (code != 0) return std::nullopt;
  return answers;
}

std::optional<GivenAnswers> GivenAnswers::of(std::int64_t code) {
  if (!answers_of(code)) return std::nullopt;
  // The narrowing loses nothing, as a code that passed answers_of is at most 11111.
  return GivenAnswers(static_cast<AnswerCode>(code));
}

std::array<Answer, kQuestionCount> GivenAnswers::answers() const {
  std::array<Answer, kQuestionCount> answers{};
  for (std::size_t q = 0; q < answers.size(); ++q) answers[q] = felt(q) ? Answer::Affirmative : Answer::Negative;
  return answers;
}

// Drops the digits of the later questions, then tests the last one left: for index 2, 10110
// becomes 101, so true. The index must be below kQuestionCount.
bool GivenAnswers::felt(std::size_t index) const {
  AnswerCode rest = code_;
  for (std::size_t q = index + 1; q < std::size_t{kQuestionCount}; ++q) rest /= 10;
  return rest % 10 == 1;
}

std::string GivenAnswers::code_text() const {
  std::string text;
  for (std::size_t q = 0; q < std::size_t{kQuestionCount}; ++q) text += felt(q) ? '1' : '0';
  return text;
}

AdviceScreen GivenAnswers::screen() const { return diagnose(code_); }

console::Text GivenAnswers::advice() const { return first_advice_line(screen()); }

Screen run_diagnosis(console::Console& console, RecordKeeper& records) {
  console.clear_screen();
  console.write_char(console::kBell);
  // Widened before the subtraction so that it cannot overflow. A total of 21221 gives 10110, the
  // tyre screen; an untouched 0 gives -11111, which matches no rule.
  const std::int64_t code = std::int64_t{console.get_counter(kAnswerTotalCell)} - kAnswerCodeBias;
  const AdviceScreen screen = diagnose(code);
  // A code no five answers give has no answers to record.
  if (const std::optional<GivenAnswers> answers = GivenAnswers::of(code)) records.keep(*answers);
  show_advice(console, screen);
  // The advice stays on the screen under the return prompt.
  return Screen::ReturnPrompt;
}

console::Text first_advice_line(AdviceScreen screen) { return advice_of(screen).front().text; }

void show_advice(console::Console& console, AdviceScreen screen) {
  console.clear_screen();
  console.set_text_attribute(kNormal);
  int row = kFirstAdviceRow;
  for (const AdviceLine& line : advice_of(screen)) {
    write_paced(console, line.attribute, row, kAdviceColumn, line.text);
    row += kAdviceRowStep;
  }
}

}  // namespace evaluation
