// The command line: --help and --version answer on standard output and touch
// nothing else, any other argument is refused, and with no argument the
// dialogue starts as it always has. Each case runs on a terminal and on pipes.
//
// MCEVAL_PROGRAM, when set, names the program to run instead of the one just
// built (the packaged one, unpacked).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "pipe_run.h"
#include "program.h"

namespace e2e {
namespace {

// Starts the program with a given argument list, lets it run to its end on pipes or on a
// pseudo-terminal, and compares exit status, output and terminal settings with what the command
// line promises. with_arguments() builds the launch for both ways; run_with_pipes() keeps standard
// output and standard error apart, while run_on_terminal() gathers one stream and also tells
// whether the terminal's mode was left as found. The refused arguments form one table that is run
// both ways, and the last two tests give no argument and end the dialogue with the key 3.
const std::string kExpectedVersion = "mceval " MCEVAL_VERSION "\n";
const std::string kFarewell = "ＭＳ－ＤＯＳに戻ります。";

// An empty MCEVAL_PROGRAM counts as unset. When it is set it wins over kShippedProgram, which may
// itself have been named by the environment.
std::string program_under_test() {
  const char* chosen = std::getenv("MCEVAL_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : kShippedProgram;
}

// The arguments are those after the program's name. The locale is fixed to UTF-8 so that the
// Japanese text can be compared byte for byte with the literals here.
Launch with_arguments(std::vector<std::string> args) {
  return Launch{.path = program_under_test(), .args = std::move(args), .env = {"LANG=C.UTF-8"}};
}

// What reached the terminal, with the line discipline's CR before each LF
// taken out again, once the program has ended.
struct TerminalRun {
  // Empty when no exit was seen, so tests assert it before they dereference it.
  std::optional<ExitStatus> status;
  std::string output;
  bool mode_as_found = false;
  // The terminal's last picture, used in failure messages.
  std::string screen;
};

TerminalRun run_on_terminal(const Launch& launch) {
  PtySession session(launch);
  TerminalRun run;
  // The end is awaited first: output, settings and screen read earlier could still change.
  run.status = session.wait_exit();
  run.output = std::regex_replace(session.raw_output(), std::regex("\r\n"), "\n");
  run.mode_as_found = session.stty_settings() == session.initial_stty();
  run.screen = session.dump();
  return run;
}

// The cast matters for UTF-8 text: where char is signed, a byte such as 0xE3 would be -29 and
// count as a control below 0x20, while as unsigned it is 227 and passes.
bool has_control_bytes_other_than_line_feeds(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return true;
  }
  return false;
}

TEST(CommandLineHelp, OnPipesIsAUsageOnStandardOutputOnly) {
  const PipeResult result = run_with_pipes(with_arguments({"--help"}), "");
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with("Usage: mceval [--help | --version]\n")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\n"));
  EXPECT_FALSE(has_control_bytes_other_than_line_feeds(result.out)) << result.out;
  // What it tells: the keys, the terminal, the options, the exit statuses.
  for (const std::string_view told :
       {"\n  1 ", "\n  2 ", "\n  3 ", "\n  1 / 0 ", "\n  Enter ", "\n  m ", "\n  Ctrl-C ", "80 columns by 25 rows",
        "Exit status:", "\n  0  ", "\n  1  ", "\n  2  ", "\n  --record FILE ", "\n  --note TEXT "}) {
    // The entries that begin with a line feed and two blanks match only at the start of an
    // indented line, not in the middle of a sentence.
    EXPECT_NE(result.out.find(told), std::string::npos) << "missing: " << told;
  }
}

TEST(CommandLineHelp, FitsTheTerminalTheDialogueNeeds) {
  const PipeResult result = run_with_pipes(with_arguments({"--help"}), "");
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end = result.out.find('\n'); end != std::string::npos; end = result.out.find('\n', start)) {
    // The length leaves out the line feed, so 79 bytes pass and 80 fail. For "ab\ncd\n" the feeds
    // are at 2 and 5, which gives lengths 2 - 0 and 5 - 3.
    EXPECT_LT(end - start, 80u) << result.out.substr(start, end - start);
    start = end + 1;
    ++lines;
  }
  // Without this an empty output would pass, as the loop would check nothing.
  EXPECT_GT(lines, 10u);
}

TEST(CommandLineHelp, OnATerminalShowsTheSameTextAndLeavesTheModeAlone) {
  // The text from the pipe is the reference, so the two ways of running are compared with each
  // other rather than with a copy kept here.
  const std::string usage = run_with_pipes(with_arguments({"--help"}), "").out;
  const TerminalRun run = run_on_terminal(with_arguments({"--help"}));
  ASSERT_TRUE(run.status) << run.screen;
  EXPECT_EQ(*run.status, ExitStatus::code(0));
  EXPECT_EQ(run.output, usage);
  EXPECT_TRUE(run.mode_as_found);
}

TEST(CommandLineHelp, WithItsOutputGoneFailsAndSaysSo) {
  const PipeResult result = run_with_pipes(with_arguments({"--help"}), "", StdoutMode::closed);
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_EQ(result.err, "mceval: cannot write to standard output\n");
}

// A closed pipe is no signal to end by: the same failure, said the same way.
TEST(CommandLineHelp, IntoAClosedPipeFailsAndSaysSo) {
  const PipeResult result = run_with_pipes(with_arguments({"--help"}), "", StdoutMode::broken_pipe);
  // An exit code rather than a signal shows that the program met the failed write itself and was
  // not ended by SIGPIPE.
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_EQ(result.err, "mceval: cannot write to standard output\n");
}

TEST(CommandLineVersion, IsTheProjectsVersionOnOneLine) {
  // Checks the build's own version text first: three numbers joined by dots, with no suffix, since
  // the pattern must match the whole string.
  EXPECT_TRUE(std::regex_match(kExpectedVersion, std::regex("mceval [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  const PipeResult piped = run_with_pipes(with_arguments({"--version"}), "");
  EXPECT_EQ(piped.status, ExitStatus::code(0));
  EXPECT_EQ(piped.out, kExpectedVersion);
  EXPECT_EQ(piped.err, "");

  const TerminalRun run = run_on_terminal(with_arguments({"--version"}));
  ASSERT_TRUE(run.status) << run.screen;
  EXPECT_EQ(*run.status, ExitStatus::code(0));
  EXPECT_EQ(run.output, kExpectedVersion);
  EXPECT_TRUE(run.mode_as_found);
}

struct Refused {
  std::string name;
  std::vector<std::string> args;
  // Compared in full, the line feed included.
  std::string message;  // the one line on standard error
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

// The wording depends on the place: a first argument that is not an option is "unknown", while
// anything after a valid option is "unexpected" and is the one named, even if it is an option
// itself, as in --version --help.
std::vector<Refused> refused_arguments() {
  const std::string hint = "; 'mceval --help' lists what it takes\n";
  // Bytes outside printable ASCII are expected as \xNN, so ESC [2J BEL reads \x1b[2J\x07. The
  // backslash is written as \x5c too, which keeps a typed backslash distinct from the start of an
  // escape.
  return {
      {"AWord", {"evaluate"}, "mceval: unknown argument 'evaluate'" + hint},
      {"AShortOption", {"-h"}, "mceval: unknown argument '-h'" + hint},
      {"AMisspelling", {"--hepl"}, "mceval: unknown argument '--hepl'" + hint},
      {"AValueGlued", {"--help=all"}, "mceval: unknown argument '--help=all'" + hint},
      {"AnEmptyOne", {""}, "mceval: unknown argument ''" + hint},
      {"TheEndOfOptions", {"--"}, "mceval: unknown argument '--'" + hint},
      {"OneAfterHelp", {"--help", "more"}, "mceval: unexpected argument 'more'" + hint},
      {"TwoOptions", {"--version", "--help"}, "mceval: unexpected argument '--help'" + hint},
      // Shown, not acted on: no byte of it reaches the terminal as a control.
      {"AControlSequence", {"\x1b[2J\x07"}, "mceval: unknown argument '\\x1b[2J\\x07'" + hint},
      {"JapaneseAndABackslash", {"１\\"}, "mceval: unknown argument '\\xef\\xbc\\x91\\x5c'" + hint},
  };
}

class CommandLineRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefused, OnPipesGiveOneLineOnStandardErrorAndStatusTwo) {
  // The key 3 would end the dialogue with status 0, so a program that ignored the argument would
  // fail the checks below instead of waiting for input.
  const PipeResult result = run_with_pipes(with_arguments(GetParam().args), "3");
  EXPECT_EQ(result.status, ExitStatus::code(2));
  EXPECT_EQ(result.out, "") << "nothing drawn";
  EXPECT_EQ(result.err, GetParam().message);
}

TEST_P(CommandLineRefused, OnATerminalDrawNothingAndLeaveTheModeAlone) {
  const TerminalRun run = run_on_terminal(with_arguments(GetParam().args));
  ASSERT_TRUE(run.status) << run.screen;
  EXPECT_EQ(*run.status, ExitStatus::code(2));
  // Both output streams end up on the terminal, so equality with the message alone proves that
  // nothing else was drawn.
  EXPECT_EQ(run.output, GetParam().message);
  EXPECT_TRUE(run.mode_as_found);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineRefused, ::testing::ValuesIn(refused_arguments()),
                         [](const auto& info) { return info.param.name; });

TEST(CommandLineWithout, OnATerminalStartsTheDialogue) {
  PtySession session(with_arguments({}));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  EXPECT_EQ(session.row_text(2), "                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験");
  // Must be read while the program still runs, because the settings are back to the initial ones
  // once it has ended.
  EXPECT_FALSE(session.stty_settings().canonical()) << "single keys while the dialogue runs";
  session.send("3");
  ASSERT_TRUE(session.wait_until([](const PtySession& s) { return s.row_text(10) == "         " + kFarewell; }))
      << session.dump();
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

TEST(CommandLineWithout, OnPipesRunsTheDialogueOnTheKeysGiven) {
  const PipeResult result = run_with_pipes(with_arguments({}), "3");
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with("\x1b")) << "the start-up control text comes first";
  EXPECT_NE(result.out.find("ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験"), std::string::npos);
  // Nothing follows the farewell, not even a line feed.
  EXPECT_TRUE(result.out.ends_with(kFarewell));
}

}  // namespace
}  // namespace e2e
