// The screens as a person reads them, in UTF-8; tests turn them into code
// page 932 with iconv and compare byte for byte.
#pragma once

#include <string>
#include <vector>

namespace expected {

// Holds the wording of the menu, prompts, questions, table and advice as inline constants that
// several test files can share. The texts carry no escape sequences; a test converts one with
// cp932 and adds clearing, bell, cursor and rendition itself. Blanks, line ends and character
// widths all count: choice 1 below is followed by two half-width blanks, choices 2 and 3 by one
// full-width blank, two bytes either way, so the length cannot tell them apart but the comparison
// can.
inline const std::string kOpeningMenu =
    "\r\n"
    "                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験\r\n"
    "                 ----------------------------------------\r\n"
    "\r\n"
    "                １  ＭＣ繰安性の対応表\r\n"
    "\r\n"
    "                ２　試験参加ライダーの官能評価\r\n"
    "\r\n"
    "                ３　終了\r\n";

inline const std::string kMenuPrompt = "番号(半角小文字)を入力 ";
// Three half-width and 22 full-width characters, 3 + 44 = 47 bytes in code page 932, the length
// the return prompt's test cuts from the end of the output.
inline const std::string kReturnPrompt = " m とキーイン，オプニング・メニューに戻ります。";
inline const std::string kFarewell = "ＭＳ－ＤＯＳに戻ります。";
inline const std::string kTablePrompt = "nとｷｰｲﾝ ";
// Half-width katakana take one byte each: 10 for the five full-width characters, 7 for the
// katakana, 4 for the two kanji and 1 for the closing blank make 22.
inline const std::string kNextQuestionPrompt = "次の質問．ﾘﾀｰﾝ･ｷｰ入力 ";
inline const std::string kAnswerInstructions =
    "                あなたの官能訴求が｢肯定｣なら －＞ 1\r\n"
    "                                  ｢否定｣なら －＞ 0 を入力して下さい。";

// Index 0 is question 1. Digits and punctuation are full-width too, so half of a text's byte count
// is its number of typing steps.
inline const std::vector<std::string> kQuestions = {
    "１．直線路のノーマル中速度において，ハンドル・シミーを感じたか？",
    "２．コーナーリングにおいて，バンキング維持ができなかったか？",
    "３．低・中・高速時のブレーキング制御に不安感がありましたか？",
    "４．急発進加速において，車体の横揺れを感じましたか？",
    "５．高定速時において，ハンドルに振動の漸増を感じたか？",
};

// Tabs, half-width and full-width blanks are mixed inside the rows and must stay as they are, even
// where another mix would look the same. The last row has no line end.
inline const std::string kCorrespondenceScreen =
    "\r\n"
    "\t自動二輪車の操縦安定性の兆候と異常部位の相対表\r\n"
    "        (ﾌﾟﾛｸﾞﾗﾐｨﾝｸﾞにこのような相対表の整理が必要です)\r\n"
    "兆候＼部位  前後車輪  ｷｬｽﾀ角  操舵回転  ﾀｲﾔ  前後重量  ｻｽﾍﾟﾝｼｮﾝ\r\n"
    "            不正列    &ﾄﾚﾙ不正  軸系    不正  分布不正  不正\r\n"
    "--------------------------------------------------------------------\r\n"
    "中定速\r\n"
    "ﾊﾝﾄﾞﾙｼﾐｰ      －　　　　－　　　　Ｏ　　　Ｏ　　　－　　　－\r\n"
    "\r\n"
    "ﾊﾞﾝｷﾝｸﾞ \r\n"
    "不安定　　　　Ｏ　　　　Ｏ　　　　Ｏ　　　－　　　Ｏ　　　Ｏ\r\n"
    "\r\n"
    "制動不安定    Ｏ　　　　Ｏ　　　　－　　　Ｏ　　　Ｏ　    －\r\n"
    "\r\n"
    "発進\r\n"
    "横揺れ大      Ｏ　　　　Ｏ　　　　Ｏ　　　Ｏ　　　Ｏ　　　Ｏ\r\n"
    "\r\n"
    "高速ﾊﾝﾄﾞﾙ\r\n"
    "振動漸増      －　　　　Ｏ　　　　Ｏ　　　－　　　－　　　Ｏ\r\n"
    "\r\n"
    "---------------------------------------------------------------------\r\n"
    "        今回のﾌﾟﾛｸﾞﾗﾑ作成の基とした対応表の基本";

struct AdviceLine {
  int attribute;
  std::string text;
};

// The order of lines matters: the record keeper's tests expect the first line of an advice as its
// recorded text.
inline const std::vector<AdviceLine> kAllClear = {
    {37, "今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。"},
    {37, "結果は大体「よし」となりましたが，これだけの試験で安心は禁物です。"},
    {37, "評価項目の増加をしてＭＣの走行性能を正鵠に判定するものか，あるいは"},
    {37, "この種の官能試験をテスト・ライダーの適正評価のものにして下さい。"},
};
inline const std::vector<AdviceLine> kBankAngle = {
    {37, "左右のコーナリングにおけるバンク角度の相違を明確にする必要があります。"},
    {37, "Ｓ字コーナリングの特性も官能訴求し，統計的処理を行って下さい。"},
};
inline const std::vector<AdviceLine> kBrakeSystem = {
    {37, "ブレーキ系統の全般について調査が必要です。ドラムとシュウの当たりや"},
    {37, "リンケージ・ケーブルまわり，レバー剛性，ペダル類の構造考察をする"},
    {37, "必要があります。"},
};
inline const std::vector<AdviceLine> kPowertrainTuning = {
    {37, "エンジン気化器の燃費混合，一次，二次減速比の組み合わせ，スロットルの"},
    {37, "コントロール調整なども考察して下さい。車体剛性の追究以前の問題を"},
    {37, "解決することが先決です。"},
};
inline const std::vector<AdviceLine> kVibrationMeasurement = {
    {37, "ベテラン・ライダーだけの官能訴求の問題です。振動測定器を用意して，"},
    {37, "振動の漸増を具体的に把握して下さい。"},
};
inline const std::vector<AdviceLine> kFrameRigidity = {
    {37, "車体振動の漸増であれば，車体剛性の設計問題が絡んできます。"},
    {37, "テスト・ライダーの多数の意見であれば，車体剛性の試験結果を考察して下さい。"},
};
inline const std::vector<AdviceLine> kWheelAlignmentFault = {
    {37, "試験ＭＣは前後車輪のアライメント（整列）が狂っていると推論されます。"},
    {37, "計測・修正の上，再度走行試験で確認して下さい。"},
};
inline const std::vector<AdviceLine> kCasterTrailFault = {
    {37, "前車輪のキャスター角とトールが不適当のようです。"},
    {37, "念のためタイヤ圧，スポーク増し締めなどを行って再度試験をして下さい。"},
};
inline const std::vector<AdviceLine> kSteeringAxisFault = {
    {37, "操舵回転軸の調整またはステァリング・バンパーの調整が必要のようです。"},
    {37, "また，ハンドルのタイプを変更して再度試験を行って下さい。"},
};
inline const std::vector<AdviceLine> kTyreFault = {
    {37, "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。"},
    {37, "別に用意したタイヤがあれば，それと交換して試験を行って下さい。"},
};
inline const std::vector<AdviceLine> kWeightDistributionFault = {
    {37, "前後重量分布を変更して，再度試験を行って下さい。"},
    {37, "乗車姿勢で分布の変更をするのを検討して下さい。"},
};
inline const std::vector<AdviceLine> kSeparateProblems = {
    {37, "個別問題としての追究が必要です。どちらの訴求が強いかを明確にする"},
    {37, "必要があるようです。"},
};
// The attribute changes from 33 to 37 after the third line, so it is held per line and not per
// advice.
inline const std::vector<AdviceLine> kAllAffirmative = {
    {33, "ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの"},
    {33, "ではありません。すべての項目に否定されましたが，走行試験の対象になった"},
    {33, "ＭＣはこのような入力がなされるものではありません。"},
    {37, "プログラムを観察されたものとして容認いたします。"},
    {37, "このプログラムを叩き台として，官能訴求の問題を追究して下さい。"},
};
inline const std::vector<AdviceLine> kCannotJudge = {
    {37, "判定できない官能訴求が入力されました。再度試験を行って下さい。"},
};

}  // namespace expected
