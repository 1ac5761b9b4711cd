// What a rider sees on an 80 x 25 UTF-8 terminal, screen by screen, read
// back through a terminal emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "program.h"

namespace e2e {
namespace {

class Screens : public ::testing::Test {
 protected:
  PtySession session{fast_program()};

  void SetUp() override { ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump(); }

  void answer_all(const std::string& answers) {
    session.send("2");
    for (std::size_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(session.wait_until(at_question)) << "question " << i + 1 << "\n" << session.dump();
      session.send(std::string{answers[i]});
      if (i + 1 < answers.size()) {
        ASSERT_TRUE(session.wait_until(at_next_question_prompt)) << session.dump();
        session.send("\r");
      }
    }
  }
};

TEST_F(Screens, OpeningMenuStandsFromTheTopLeftCorner) {
  EXPECT_EQ(session.row_text(1), "");
  EXPECT_EQ(session.row_text(2), "                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験");
  EXPECT_EQ(session.row_text(3), "                 " + std::string(40, '-'));
  EXPECT_EQ(session.row_text(5), "                １  ＭＣ繰安性の対応表");
  EXPECT_EQ(session.row_text(7), "                ２　試験参加ライダーの官能評価");
  EXPECT_EQ(session.row_text(9), "                ３　終了");
  EXPECT_EQ(rows_with_text(session), kMenuRows);
  // The normal rendition is white on black, as on the PC console.
  EXPECT_EQ(session.cell(2, 18).fg, kWhite);
  EXPECT_EQ(session.cell(2, 18).bg, kBlack);
  EXPECT_EQ(session.cell(20, 10).fg, kYellow);
  EXPECT_EQ(session.cell(20, 10).text, "番");
}

TEST_F(Screens, AWrongKeyAtTheMenuBeepsOnceAndLeavesTheMenuAsItWas) {
  const int bells = session.bell_count();
  for (const std::string key : {"x", "y"}) {
    session.send(key);
    // The echo, then the prompt written again: the cursor is back on the echo.
    ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return at_menu_prompt_showing(s, key); }))
        << key << "\n"
        << session.dump();
    EXPECT_EQ(rows_with_text(session), kMenuRows);
    EXPECT_EQ(session.cell(20, 10).fg, kYellow);
  }
  // The second key's beep has come, so the first one gave no more than one.
  EXPECT_EQ(session.bell_count(), bells + 2);
}

TEST_F(Screens, TheTableShowsEveryMarkAtItsColumn) {
  session.send("1");
  ASSERT_TRUE(session.wait_until(at_table_prompt)) << session.dump();
  // Rows by symptom, columns by part group, as the rules read them.
  const std::vector<std::string> marks = {"－－ＯＯ－－", "ＯＯＯ－ＯＯ", "ＯＯ－ＯＯ－", "ＯＯＯＯＯＯ",
                                          "－ＯＯ－－Ｏ"};
  const int rows[] = {8, 11, 13, 16, 19};
  const int columns[] = {15, 25, 35, 43, 51, 59};
  for (int s = 0; s < 5; ++s) {
    for (int p = 0; p < 6; ++p) {
      const Cell cell = session.cell(rows[s], columns[p]);
      EXPECT_EQ(cell.text, marks[static_cast<std::size_t>(s)].substr(static_cast<std::size_t>(p) * 3, 3))
          << "row " << rows[s] << " column " << columns[p];
      EXPECT_EQ(cell.width, 2);
    }
  }
  EXPECT_EQ(session.row_text(2), "        自動二輪車の操縦安定性の兆候と異常部位の相対表");
  EXPECT_EQ(session.row_text(22), "        今回のﾌﾟﾛｸﾞﾗﾑ作成の基とした対応表の基本");
  EXPECT_EQ(session.cell(23, 1).fg, kYellow);
  EXPECT_EQ(session.cell(8, 15).fg, kWhite);
  EXPECT_EQ(session.cell(8, 15).bg, kBlack);
}

TEST_F(Screens, AQuestionScreenWaitsAtTheEndOfItsInstructions) {
  session.send("2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  EXPECT_EQ(session.row_text(8), "    １．直線路のノーマル中速度において，ハンドル・シミーを感じたか？");
  EXPECT_EQ(session.row_text(11), "                あなたの官能訴求が｢肯定｣なら －＞ 1");
  EXPECT_EQ(session.row_text(12), std::string(34, ' ') + "｢否定｣なら －＞ 0 を入力して下さい。");
  EXPECT_EQ(rows_with_text(session), (std::vector<int>{8, 11, 12}));
  EXPECT_EQ(session.cell(8, 5).fg, kGreen);
  EXPECT_EQ(session.cell(11, 17).fg, kCyan);
  EXPECT_EQ(session.cell(12, 35).fg, kCyan);
}

TEST_F(Screens, TheNextQuestionPromptStandsAloneOnAClearedScreen) {
  session.send("2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  const int bells = session.bell_count();
  session.send("1");
  ASSERT_TRUE(session.wait_until(at_next_question_prompt)) << session.dump();
  EXPECT_EQ(rows_with_text(session), (std::vector<int>{17}));
  EXPECT_EQ(session.cell(17, 45).fg, kYellow);
  EXPECT_EQ(session.bell_count(), bells + 1);
}

struct AdviceCase {
  std::string answers;
  std::vector<AdviceLine> lines;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.answers; }

class Advice : public Screens, public ::testing::WithParamInterface<AdviceCase> {};

TEST_P(Advice, IsTypedOutUnderTheReturnPromptInItsColours) {
  answer_all(GetParam().answers);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  std::vector<int> expected_rows;
  for (const AdviceLine& line : GetParam().lines) {
    expected_rows.push_back(line.row);
    EXPECT_EQ(session.row_text(line.row), "    " + line.text);
    EXPECT_EQ(columns_not_in_colour(session, line.row, line.colour), std::vector<int>{}) << "row " << line.row;
  }
  expected_rows.push_back(24);
  EXPECT_EQ(rows_with_text(session), expected_rows);
  EXPECT_EQ(columns_not_in_colour(session, 24, kYellow), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    ColourPatterns, Advice,
    ::testing::Values(AdviceCase{"10110",
                                 {{5, "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。",
                                   kWhite},
                                  {7, "別に用意したタイヤがあれば，それと交換して試験を行って下さい。", kWhite}}},
                      AdviceCase{"11111", kAllYesAdvice}),
    [](const auto& info) { return "Answers" + info.param.answers; });

TEST_F(Screens, MReturnsToTheMenuAndThreeLeavesWithTheFarewellAlone) {
  session.send("2m");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  session.send("m");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  EXPECT_EQ(rows_with_text(session), kMenuRows);
  session.send("3");
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::code(0));
  EXPECT_EQ(rows_with_text(session), (std::vector<int>{10}));
  EXPECT_EQ(session.row_text(10), "         ＭＳ－ＤＯＳに戻ります。");
  EXPECT_EQ(session.cell(10, 10).fg, kWhite);
  // The farewell has no line end of its own; the shell's prompt is given
  // the line below it.
  EXPECT_EQ(session.cell(10, 32).text, "。");
  EXPECT_EQ(session.row_text(11), "");
  EXPECT_EQ(session.cursor(), (Pos{11, 1}));
}

// The shipped program, not the quick test build: questions grow on the
// screen step by step as they are typed out. Watched over five questions, so
// that a test process given little time on a busy machine still sees it.
TEST(ShippedProgram, TypesTextOutStepByStep) {
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  std::set<std::string> partly_typed;
  ASSERT_TRUE(session.wait_until(
      [&](const PtySession& s) {
        const std::string question = s.row_text(8);
        if (!question.empty() && s.row_text(11).empty()) partly_typed.insert(question);
        return at_return_prompt(s);
      },
      kTypingOut))
      << session.dump();
  EXPECT_GE(partly_typed.size(), 20u);
}

// The columns a row's text takes, from its first column to the end of its
// last character.
int columns_taken(const PtySession& s, int row, int from) {
  int end = from - 1;
  for (int col = from; col <= s.screen().cols(); ++col) {
    const Cell cell = s.cell(row, col);
    if (cell.text != " " && !cell.text.empty()) end = col + cell.width - 1;
  }
  return end - from + 1;
}

// The shipped pace: text is typed out two columns a step, and each step is
// followed by a pause of 15 ms. However busy the machine, a question cannot
// stand whole on the screen sooner than its steps' pauses after the key
// that asked for it.
TEST(ShippedProgram, TypesEachQuestionOutNoFasterThanItsPace) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kStepPause{15};
  constexpr int kQuestionColumn = 5;
  PtySession session(shipped_program());
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  for (int question = 1; question <= 5; ++question) {
    const Clock::time_point asked = Clock::now();
    session.send(question == 1 ? "2" : "\r");
    ASSERT_TRUE(session.wait_until(at_question, kTypingOut)) << session.dump();
    const Clock::duration took = Clock::now() - asked;
    const int columns = columns_taken(session, 8, kQuestionColumn);
    EXPECT_GE(took, (columns + 1) / 2 * kStepPause) << "question " << question << " of " << columns << " columns took "
                                                    << std::chrono::duration<double>(took).count() << " s";
    if (question == 5) break;
    session.send("1");
    ASSERT_TRUE(session.wait_until(at_next_question_prompt)) << session.dump();
  }
}

}  // namespace
}  // namespace e2e
