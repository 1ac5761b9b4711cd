// The correspondence table screen as the program writes it. What its prompt
// does with every byte is in prompt_keys_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script.h"

namespace {

using namespace testing_support;

// The screen's rows as written after menu choice "1", from the cleared
// screen to the prompt's cursor.
std::vector<std::string> written_rows() {
  const auto run = run_program("1");
  const std::string start = "1" + kClear + rendition(0);
  const std::size_t begin = run->output().find(start);
  const std::size_t end = run->output().find(cursor(23, 0), begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string screen = run->output().substr(begin + start.size(), end - begin - start.size());
  std::vector<std::string> rows;
  std::size_t from = 0;
  for (std::size_t at; (at = screen.find(kCrLf, from)) != std::string::npos; from = at + kCrLf.size()) {
    rows.push_back(screen.substr(from, at - from));
  }
  rows.push_back(screen.substr(from));
  return rows;
}

// The symptoms by row, the part groups in column order: "O" a suspect.
struct MarkRow {
  int row;
  std::string marks;
};
const MarkRow kMarkRows[] = {
    {8, "--OO--"}, {11, "OOO-OO"}, {13, "OO-OO-"}, {16, "OOOOOO"}, {19, "-OO--O"},
};
const int kMarkColumns[] = {15, 25, 35, 43, 51, 59};

// Every byte is one column: the marks of each row stand at the same columns,
// the row of braking included, whose last gap mixes full- and half-width.
TEST(CorrespondenceTable, EachMarkStandsInItsColumn) {
  const std::vector<std::string> rows = written_rows();
  ASSERT_EQ(rows.size(), 22u);
  for (const MarkRow& mark_row : kMarkRows) {
    const std::string& row = rows[static_cast<std::size_t>(mark_row.row - 1)];
    EXPECT_EQ(row.size(), 60u) << "row " << mark_row.row;
    for (std::size_t part = 0; part < 6; ++part) {
      const std::string mark = row.substr(static_cast<std::size_t>(kMarkColumns[part] - 1), 2);
      EXPECT_EQ(mark, mark_row.marks[part] == 'O' ? "\x82\x6e" : "\x81\x7c")
          << "row " << mark_row.row << " part " << part;
    }
  }
  EXPECT_EQ(rows[12].substr(52, 6), "\x81\x40    ");
}

// Row 22 has no line end; the cursor stands after it at column 48 until the
// prompt is placed on row 23.
TEST(CorrespondenceTable, TheLastRowHasNoLineEnd) {
  const std::vector<std::string> rows = written_rows();
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[21].size(), 47u);
}

TEST(CorrespondenceTable, TheSecondByteOfAFullWidthNIsAWrongMenuChoice) {
  const auto run = run_program("1\x82\x8e");
  EXPECT_EQ(after(run->output(), table_screen()),
            table_screen() + "\x82" + kCrLf + opening_menu() + menu_prompt() + "\x8e" + kBell + menu_prompt());
}

}  // namespace
