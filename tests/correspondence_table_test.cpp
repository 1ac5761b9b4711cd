// The correspondence table screen and the keys it takes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "evaluation/correspondence_table.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using namespace testing_support;

// Plays key scripts such as "1n" through run_program, where "1" picks the correspondence table at
// the opening menu, and compares the bytes that come out with sequences put together from expected
// texts, cursor moves and renditions. table_screen() is the common landmark: after() finds it in
// the output and hands back the text from there on, landmark included, so a test sees just what
// its key led to. Two tests run no program: one holds the expected screen against
// evaluation::is_suspect, the other counts the table's cells.
std::string table_screen() {
  return kClear + rendition(0) + cp932(expected::kCorrespondenceScreen) + cursor(23, 0) + rendition(33) +
         cp932(expected::kTablePrompt);
}
std::string first_question_start() { return kBell + kClear + rendition(32) + cursor(8, 5); }

TEST(CorrespondenceTable, IsTheTableThenThePromptOnRowTwentyThree) {
  const auto run = run_program("1");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt() + "1" + table_screen());
  // The byte counts pin the expected texts themselves, since the comparison above would still hold
  // if text and program changed together.
  EXPECT_EQ(cp932(expected::kCorrespondenceScreen).size(), 778u);
  EXPECT_EQ(cp932(expected::kTablePrompt).size(), 8u);
}

// Every byte is one column: the marks of each row stand at the same columns,
// the row of braking included, whose last gap mixes full- and half-width.
TEST(CorrespondenceTable, MarksStandAtTheirColumnsAndAgreeWithTheTable) {
  const std::string screen = cp932(expected::kCorrespondenceScreen);
  std::vector<std::string> rows;
  std::size_t from = 2;  // the screen begins with an empty row
  rows.push_back("");
  // Rows are cut at each CR LF; the last row has none and is added after the loop. rows[0] stands
  // for the empty first row, so screen row n is rows[n - 1].
  for (std::size_t at; (at = screen.find("\r\n", from)) != std::string::npos; from = at + 2) {
    rows.push_back(screen.substr(from, at - from));
  }
  rows.push_back(screen.substr(from));
  // The fixed indices below go up to 21, so a wrong row count must end the test here.
  ASSERT_EQ(rows.size(), 22u);
  // Rows and columns count from 1 and follow the order of the Symptom and SuspectPart values, as s
  // and p are cast straight to them.
  const int mark_rows[] = {8, 11, 13, 16, 19};
  const int mark_columns[] = {15, 25, 35, 43, 51, 59};
  for (int s = 0; s < 5; ++s) {
    const std::string& row = rows[static_cast<std::size_t>(mark_rows[s] - 1)];
    EXPECT_EQ(row.size(), 60u);
    for (int p = 0; p < 6; ++p) {
      // A mark takes two bytes: the last one, at column 59, is read from offsets 58 and 59, which
      // completes the row's 60 bytes.
      const std::string mark = row.substr(static_cast<std::size_t>(mark_columns[p] - 1), 2);
      const bool suspect = evaluation::is_suspect(static_cast<evaluation::Symptom>(s),
                                                  static_cast<evaluation::SuspectPart>(p));
      EXPECT_EQ(mark, suspect ? "\x82\x6e" : "\x81\x7c") << "row " << mark_rows[s] << " mark " << p;
    }
  }
  EXPECT_EQ(rows[12].substr(52, 6), "\x81\x40    ");
  EXPECT_EQ(rows[21].size(), 47u);  // the cursor ends at row 22, column 48
}

// The test above shows only that screen and table agree; the count also catches a single cell
// changed in both.
TEST(CorrespondenceTable, TwentyOfTheThirtyCellsAreSuspects) {
  int suspects = 0;
  for (const auto& row : evaluation::kCorrespondenceTable)
    for (bool cell : row) suspects += cell ? 1 : 0;
  EXPECT_EQ(suspects, 20);
}

TEST(CorrespondenceTable, NLeadsStraightIntoTheFirstQuestionWithATotalOfZero) {
  const auto run = run_program("1n");
  EXPECT_EQ(after(run->output(), table_screen()), table_screen() + "n" + kCrLf + first_question_start() +
                                                      cp932(expected::kQuestions[0]) + rendition(36) + cursor(11, 1) +
                                                      cp932(expected::kAnswerInstructions));
  EXPECT_EQ(run->get_counter(0), 0);
}

struct KeyCase {
  std::string name;
  std::string keys;  // after "1"
  std::string echo;  // what the table screen echoes before handing over
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TableOtherKeys : public ::testing::TestWithParam<KeyCase> {};

// Back to the menu, without the start-up control text of a new cycle.
TEST_P(TableOtherKeys, GoBackToTheOpeningMenu) {
  const auto run = run_program("1" + GetParam().keys);
  const std::string tail = after(run->output(), table_screen());
  // The comparison stops after the menu prompt because a case may have bytes left over: FullWidthN
  // is echoed as "\x82" here and its "\x8e" goes on to the menu. The 2 is the length of kCrLf.
  EXPECT_EQ(tail.substr(0, table_screen().size() + GetParam().echo.size() + 2 + opening_menu().size() + menu_prompt().size()),
            table_screen() + GetParam().echo + kCrLf + opening_menu() + menu_prompt());
}

INSTANTIATE_TEST_SUITE_P(Keys, TableOtherKeys,
                         ::testing::Values(KeyCase{"UpperN", "N", "N"}, KeyCase{"Letter", "x", "x"},
                                           KeyCase{"Digit", "1", "1"}, KeyCase{"M", "m", "m"},
                                           KeyCase{"BlanksThenX", "\r \t\x1bx", "\r \t\x1bx"},
                                           KeyCase{"FullWidthN", "\x82\x8e", "\x82"}),
                         [](const auto& info) { return info.param.name; });

TEST(CorrespondenceTable, BlanksAreEchoedAndPassedOverBeforeN) {
  const auto run = run_program("1\r \t\x1bn");
  // after() gives an empty string when it finds no match, so any other result proves the whole
  // sequence came out unbroken.
  EXPECT_NE(after(run->output(), table_screen() + "\r \t\x1bn" + kCrLf + first_question_start()), "");
}

TEST(CorrespondenceTable, TheSecondByteOfAFullWidthNIsAWrongMenuChoice) {
  const auto run = run_program("1\x82\x8e");
  EXPECT_EQ(after(run->output(), table_screen()),
            table_screen() + "\x82" + kCrLf + opening_menu() + menu_prompt() + "\x8e" + kBell + menu_prompt());
}

}  // namespace
