// Start-up, the opening menu, the return prompt and the ways out. What each
// prompt does with every byte is in prompt_keys_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using namespace testing_support;

TEST(OpeningMenu, IsTheStartUpControlTextThenTheMenuAndItsPrompt) {
  const auto run = run_program("");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt());
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::InputEnded);
}

// Its two bytes are two wrong keys: two beeps, the prompt twice, the menu
// not drawn again.
TEST(OpeningMenu, AFullWidthDigitIsTwoWrongKeys) {
  const auto run = run_program("\x82\x50");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt() + "\x82" + kBell + menu_prompt() + "\x50" + kBell +
                               menu_prompt());
}

TEST(OpeningMenu, TheBreakKeyEndsAtOnceWritingNothingMore) {
  const auto run = run_program(std::string{console::kBreakKey} + "3");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt());
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::BreakKey);
  EXPECT_EQ(run->exit_status(), 0);
}

// The way to the return prompt: a wrong answer at question 1.
const std::string kToReturnPrompt = "2x";

TEST(ReturnPrompt, IsTypedOutWholeInTwentyFourSteps) {
  auto run = run_program(kToReturnPrompt);
  const std::string& out = run->output();
  const std::size_t start = out.rfind(rendition(33) + cursor(24, 5));
  ASSERT_NE(start, std::string::npos);
  std::size_t pauses_after = 0;
  for (std::size_t at : run->pauses()) pauses_after += at > start ? 1 : 0;
  EXPECT_EQ(pauses_after, 24u);
  EXPECT_EQ(out.substr(out.size() - 47), cp932(expected::kReturnPrompt));
}

TEST(ReturnPrompt, TheBreakKeyWhileWaitingEndsWithNothingMoreWritten) {
  const auto with_break = run_program(kToReturnPrompt + console::kBreakKey + "m");
  const auto without = run_program(kToReturnPrompt);
  EXPECT_EQ(with_break->output(), without->output());
  EXPECT_EQ(with_break->ending(), ScriptedConsole::Ending::BreakKey);
}

// A thousand cycles through the questionnaire, the advice and back behave
// exactly like the first.
TEST(MainLoop, AThousandCyclesWriteTheSameAsTheFirst) {
  const std::string cycle = "21\r0\r1\r1\r0m";
  const auto one = run_program(cycle);
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += cycle;
  const auto many = run_program(keys);
  const std::string first =
      one->output().substr(0, one->output().size() - (kStartup + opening_menu() + menu_prompt()).size());
  ASSERT_EQ(many->output().size(), 1000 * first.size() + (kStartup + opening_menu() + menu_prompt()).size());
  for (std::size_t i = 0; i < 1000; i += 111) {
    EXPECT_EQ(many->output().substr(i * first.size(), first.size()), first) << "cycle " << i;
  }
}

}  // namespace
