// On a terminal the screens stand on black, whatever the terminal's own
// colours, in each of the encodings a terminal may be set up for; the shell
// gets its colours back on every way out, and its prompt a line of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "legacy_locale.h"
#include "program.h"
#include "screen_snapshot.h"

namespace e2e {
namespace {

// The first cell of the window that is not on black, or "" when all are.
std::string first_cell_off_black(const PtySession& s) {
  for (int row = 1; row <= s.screen().rows(); ++row) {
    for (int col = 1; col <= s.screen().cols(); ++col) {
      const Cell cell = s.cell(row, col);
      // The right half of a wide character shows its left half's colours.
      if (cell.width != 0 && cell.bg != kBlack) {
        std::ostringstream out;
        out << "row " << row << " column " << col << " \"" << cell.text << "\" has background " << cell.bg;
        return out.str();
      }
    }
  }
  return "";
}

bool all_on_black(const PtySession& s) { return first_cell_off_black(s).empty(); }

// The terminal a case runs on: UTF-8, or one set up for a legacy locale
// (the locale made for the case, where the machine can).
struct Codeset {
  std::string name;
  std::optional<LegacyLocale> locale;
};

void PrintTo(const Codeset& c, std::ostream* os) { *os << c.name; }

const std::vector<Codeset> kCodesets = {{"Utf8", std::nullopt}, {"EucJp", kEucJp}, {"ShiftJis", kShiftJis}};

// A program on a terminal of the codeset, with the locale it needs.
class Terminal {
 public:
  // Null session (and a reason) where the locale cannot be made.
  Terminal(const Codeset& codeset, const std::function<Launch(std::vector<std::string>)>& launch,
           PtyOptions options = {}) {
    std::vector<std::string> env = {"LANG=C.UTF-8"};
    if (codeset.locale) {
      if (!make_locale(scratch_.path(), *codeset.locale)) {
        skipped_ = "localedef could not make " + codeset.locale->name;
        return;
      }
      env = legacy_environment(scratch_.path(), *codeset.locale);
      options.codeset = codeset.locale->charmap;
    }
    session_ = std::make_unique<PtySession>(launch(env), options);
  }
  const std::string& skipped() const { return skipped_; }
  PtySession& session() { return *session_; }

 private:
  ScratchDirectory scratch_;
  std::string skipped_;
  std::unique_ptr<PtySession> session_;
};

Launch fast(std::vector<std::string> env) { return fast_program(std::move(env)); }

class OnBlack : public ::testing::TestWithParam<Codeset> {};

TEST_P(OnBlack, EveryScreenStandsOnBlackAndTheNormalTextIsWhite) {
  Terminal terminal(GetParam(), fast);
  if (!terminal.skipped().empty()) GTEST_SKIP() << terminal.skipped();
  PtySession& session = terminal.session();
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "") << "at the menu";
  EXPECT_EQ(session.cell(2, 18).fg, kWhite);
  EXPECT_EQ(session.cell(20, 10).fg, kYellow);

  session.send("1");
  ASSERT_TRUE(session.wait_until(at_table_prompt)) << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "") << "at the table";
  EXPECT_EQ(session.cell(8, 15).fg, kWhite);

  session.send("x2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "") << "at a question";
  EXPECT_EQ(session.cell(8, 5).fg, kGreen);
  EXPECT_EQ(session.cell(11, 17).fg, kCyan);

  session.send("1");
  ASSERT_TRUE(session.wait_until(at_next_question_prompt)) << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "") << "at the next question's prompt";

  session.send("\r1\r1\r1\r1");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "") << "in the advice";
  EXPECT_EQ(columns_not_in_colour(session, 13, kWhite), std::vector<int>{});
}

// The window beyond the kept screen (a larger window) is black too, and a
// smaller one shows what fits on black.
TEST_P(OnBlack, AResizeDrawsTheScreenOnBlackAgain) {
  Terminal terminal(GetParam(), fast);
  if (!terminal.skipped().empty()) GTEST_SKIP() << terminal.skipped();
  PtySession& session = terminal.session();
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(kAllYes);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  const Snapshot before = snapshot(session);

  // The emulator adds the new rows and columns in its own default colours,
  // so that the window is all on black only once it is drawn again.
  session.resize(30, 100);
  EXPECT_TRUE(session.wait_until(all_on_black)) << first_cell_off_black(session) << "\n" << session.dump();
  session.resize(10, 40);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "");
  session.resize(25, 80);
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "");
}

INSTANTIATE_TEST_SUITE_P(Codesets, OnBlack, ::testing::ValuesIn(kCodesets),
                         [](const auto& info) { return info.param.name; });

// A way out, and the program it is taken from.
struct WayOut {
  std::string name;
  std::function<Launch(std::vector<std::string>)> launch;
  std::function<void(PtySession&)> drive;  // from the menu prompt to the end
};

// Keys from a file that ends, the output on the terminal.
Launch with_input_that_ends(std::vector<std::string> env) {
  return Launch{.path = "/bin/sh", .args = {"-c", "exec \"$0\" </dev/null", kFastProgram}, .env = std::move(env)};
}

Launch shipped(std::vector<std::string> env) { return Launch{.path = kShippedProgram, .env = std::move(env)}; }

const std::vector<WayOut> kWaysOut = {
    {"MenuThree", fast, [](PtySession& s) { s.send("3"); }},
    {"BreakAtTheMenu", fast, [](PtySession& s) { s.send("\x03"); }},
    {"BreakAtAQuestion", fast,
     [](PtySession& s) {
       s.send("2");
       ASSERT_TRUE(s.wait_until(at_question)) << s.dump();
       s.send("\x03");
     }},
    {"BreakWhileTypingOut", shipped,
     [](PtySession& s) {
       s.send(kAllYes);
       ASSERT_TRUE(s.wait_until(shows_advice_being_typed, kTypingOut)) << s.dump();
       s.send("\x03");
     }},
    {"Terminated", fast, [](PtySession& s) { s.kill(SIGTERM); }},
};

struct WayOutCase {
  WayOut way;
  Codeset codeset;
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.way.name << c.codeset.name; }

std::vector<WayOutCase> way_out_cases() {
  std::vector<WayOutCase> cases;
  for (const WayOut& way : kWaysOut) {
    for (const Codeset& codeset : kCodesets) cases.push_back({way, codeset});
  }
  for (const Codeset& codeset : kCodesets) cases.push_back({{"EndOfInput", with_input_that_ends, {}}, codeset});
  return cases;
}

// The lowest row that holds anything, 0 for none.
int last_row_with_text(const PtySession& s) {
  const std::vector<int> rows = rows_with_text(s);
  return rows.empty() ? 0 : rows.back();
}

// The first cell from the row on down in colours other than the terminal's
// own, or "" for none.
std::string first_coloured_cell_from(const PtySession& s, int from_row) {
  for (int row = from_row; row <= s.screen().rows(); ++row) {
    for (int col = 1; col <= s.screen().cols(); ++col) {
      const Cell cell = s.cell(row, col);
      if (cell.fg != kDefaultColour || cell.bg != kDefaultColour) {
        std::ostringstream out;
        out << "row " << row << " column " << col << ": fg " << cell.fg << ", bg " << cell.bg;
        return out.str();
      }
    }
  }
  return "";
}

class BackToTheShell : public ::testing::TestWithParam<WayOutCase> {};

// What the shell writes next (its prompt) is in its own colours, on a line
// of its own below everything the program left on the screen, and the rows
// from there down are the shell's colours too.
TEST_P(BackToTheShell, GiveTheShellItsColoursAndALineOfItsOwn) {
  Terminal terminal(GetParam().codeset, GetParam().way.launch);
  if (!terminal.skipped().empty()) GTEST_SKIP() << terminal.skipped();
  PtySession& session = terminal.session();
  const bool reads_keys = GetParam().way.drive != nullptr;
  if (reads_keys) {
    ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
    GetParam().way.drive(session);
  }
  ASSERT_TRUE(session.wait_exit()) << session.dump();
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  ASSERT_GT(last_row_with_text(session), 0) << session.dump();
  const Pos line = session.cursor();
  EXPECT_EQ(line.col, 1) << session.dump();
  EXPECT_GT(line.row, last_row_with_text(session)) << session.dump();
  EXPECT_EQ(first_coloured_cell_from(session, line.row), "") << session.dump();

  session.shell_writes("$ ");
  ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.row_text(line.row) == "$"; })) << session.dump();
  EXPECT_EQ(first_coloured_cell_from(session, line.row), "") << session.dump();
}

INSTANTIATE_TEST_SUITE_P(All, BackToTheShell, ::testing::ValuesIn(way_out_cases()),
                         [](const auto& info) { return info.param.way.name + info.param.codeset.name; });

// Suspended, the shell writes in its own colours; after "fg" the screen is
// on black again.
TEST_P(OnBlack, ASuspendGivesTheShellItsColoursAndFgTheBlackBack) {
  if (!kEmulator.empty()) GTEST_SKIP() << kEmulator << kNoSuspendUnderEmulator;
  Terminal terminal(GetParam(), fast, PtyOptions{.job_control = true});
  if (!terminal.skipped().empty()) GTEST_SKIP() << terminal.skipped();
  PtySession& session = terminal.session();
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("2");
  ASSERT_TRUE(session.wait_until(at_question)) << session.dump();
  const Snapshot before = snapshot(session);

  session.send("\x1a");
  ASSERT_TRUE(session.wait_stopped()) << session.dump();
  session.shell_writes("\r\n[1]+  Stopped\r\n$ ");
  ASSERT_TRUE(session.wait_for_text("Stopped")) << session.dump();
  const Pos stopped = *session.find_text("Stopped");
  EXPECT_EQ(session.cell(stopped.row, stopped.col).fg, kDefaultColour);
  EXPECT_EQ(session.cell(stopped.row, stopped.col).bg, kDefaultColour);

  session.resume();
  EXPECT_TRUE(session.wait_until([&](const PtySession& s) { return shows(s, before); }))
      << difference(session, before) << "\n"
      << session.dump();
  EXPECT_EQ(first_cell_off_black(session), "");
  // Keys typed after "fg" are echoed on black.
  session.send("x");
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  EXPECT_EQ(session.cell(12, 71).text, "x");
  EXPECT_EQ(first_cell_off_black(session), "");
}

}  // namespace
}  // namespace e2e
