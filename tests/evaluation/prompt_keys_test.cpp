// Every byte at every prompt. One table a prompt: the keys it takes and what
// follows each, and what follows every other byte. What follows a key is all
// the program writes after the key's echo until it waits for the next key,
// or until it ends.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "script.h"

namespace {

using console::ScriptedConsole;
using Ending = ScriptedConsole::Ending;
using namespace testing_support;

struct Follows {
  std::string output;
  Ending ending = Ending::InputEnded;  // InputEnded: it waits for the next key
};

struct PromptTable {
  std::string name;
  std::string way_in;            // the keys that lead to the prompt
  std::string prompt;            // what the program writes last before it waits there
  bool passes_over_blanks;       // reads with read_nonblank_key
  std::map<char, Follows> keys;  // the keys it takes, and what follows each
  Follows every_other_byte;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PromptTable& t, std::ostream* os) { *os << t.name; }

std::vector<PromptTable> prompt_tables() {
  // clang-format off
  return {
      {"MenuPrompt", "", menu_prompt(), false,
       {{'1', {table_screen()}}, {'2', {question_screen(1)}}, {'3', {leaving(), Ending::Program}}},
       {kBell + menu_prompt()}},
      // Back to the menu without the start-up control text of a new cycle.
      {"TablePrompt", "1", table_screen(), true,
       {{'n', {kCrLf + question_screen(1)}}},
       {kCrLf + opening_menu() + menu_prompt()}},
      {"AnswerPrompt", "2", question_screen(1), true,
       {{'0', {next_question_screen()}}, {'1', {next_question_screen()}}},
       {kBell + return_prompt()}},
      // Any key but Enter is the one step that cannot go on.
      {"NextQuestionPrompt", "20", next_question_screen(), false,
       {{console::kEnterKey, {question_screen(2)}}},
       {"", Ending::Program}},
      // Typed out again without a beep; only "m" begins a new cycle.
      {"ReturnPrompt", "2x", return_prompt(), false,
       {{'m', {kStartup + opening_menu() + menu_prompt()}}},
       {return_prompt()}},
  };
  // clang-format on
}

class EveryByte : public ::testing::TestWithParam<PromptTable> {};

TEST_P(EveryByte, IsFollowedByWhatItsPromptsTableSays) {
  const PromptTable& table = GetParam();
  const auto reached = run_program(table.way_in);
  ASSERT_TRUE(reached->output().ends_with(table.prompt));
  ASSERT_EQ(reached->ending(), Ending::InputEnded);
  const std::string& before = reached->output();

  for (int byte = 0; byte < 256; ++byte) {
    const char key = static_cast<char>(byte);
    // The console takes the break key before any prompt sees it.
    if (key == console::kBreakKey) continue;
    std::string keys = table.way_in;
    keys += key;
    std::string expected{key};
    Follows follows = table.every_other_byte;
    if (table.passes_over_blanks && is_passed_over(byte)) {
      // Echoed and passed over: the next key is still the prompt's.
      const auto& [taken, after_taken] = *table.keys.begin();
      keys += taken;
      expected += taken;
      follows = after_taken;
    } else if (const auto row = table.keys.find(key); row != table.keys.end()) {
      follows = row->second;
    }
    expected += follows.output;

    const auto run = run_program(keys);
    ASSERT_TRUE(run->output().starts_with(before)) << "byte " << byte;
    EXPECT_EQ(run->output().substr(before.size()), expected) << "byte " << byte;
    EXPECT_EQ(run->ending(), follows.ending) << "byte " << byte;
    EXPECT_EQ(run->exit_status(), 0) << "byte " << byte;
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, EveryByte, ::testing::ValuesIn(prompt_tables()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
