// Start-up, the opening menu, the return prompt and the ways out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using namespace testing_support;

// Runs the whole program on a string of keys and compares all it wrote, byte for byte, with text
// put together from the script helpers and the expected screens. A run starts at the opening menu,
// so its output begins with the start-up text, the menu and the prompt, and a key's echo precedes
// whatever the key causes. The ending tells a program still waiting when the keys ran out from one
// that left by itself or was stopped by the break key. Tests of the return prompt first go there
// through a wrong answer, and the last test chains whole cycles.
const std::string kClosing = "\x1b[0m";

TEST(OpeningMenu, IsTheStartUpControlTextThenTheMenuAndItsPrompt) {
  const auto run = run_program("");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt());
  // Pins the length of the reference text itself: the title line, for one, is 17 blanks, 20
  // full-width characters and a line end, 17 + 40 + 2 = 59 bytes.
  EXPECT_EQ(cp932(expected::kOpeningMenu).size(), 240u);
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::InputEnded);
}

TEST(OpeningMenu, ThreeLeavesWithTheFarewellAloneOnACleanScreen) {
  const auto run = run_program("3");
  // The whole output is compared, so the order counts (rendition reset, then clear, then the
  // farewell's position) and not even a line end may follow the farewell.
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt() + "3" + kClosing + kClear + rendition(0) +
                               cursor(10, 10) + cp932(expected::kFarewell));
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::Program);
  EXPECT_EQ(run->exit_status(), 0);
}

struct WrongKeys {
  std::string name;
  std::string keys;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WrongKeys& c, std::ostream* os) { *os << c.name; }

class MenuPromptWrongKeys : public ::testing::TestWithParam<WrongKeys> {};

// Each byte that is not "1", "2" or "3" is echoed, beeps and gets the prompt
// again, over itself; the menu is not drawn again.
TEST_P(MenuPromptWrongKeys, BeepAndWriteThePromptAgainForEachByte) {
  const auto run = run_program(GetParam().keys);
  std::string expected = kStartup + opening_menu() + menu_prompt();
  // A two-byte character counts as two wrong keys: "\x82\x50" gives the echo of 0x82, beep,
  // prompt, then the echo of 0x50, beep, prompt.
  for (char key : GetParam().keys) expected += std::string{key} + kBell + menu_prompt();
  EXPECT_EQ(run->output(), expected);
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::InputEnded);
}

// The NUL case needs the count constructor, since a plain "\0" literal would become an empty
// string. The arrow key is three bytes, so three beeps and three prompts are expected.
INSTANTIATE_TEST_SUITE_P(Keys, MenuPromptWrongKeys,
                         ::testing::Values(WrongKeys{"Enter", "\r"}, WrongKeys{"Space", " "},
                                           WrongKeys{"Zero", "0"}, WrongKeys{"Four", "4"},
                                           WrongKeys{"UpperM", "M"}, WrongKeys{"Escape", "\x1b"},
                                           WrongKeys{"Nul", std::string(1, '\0')},
                                           WrongKeys{"FullWidthOne", "\x82\x50"},
                                           WrongKeys{"FullWidthThree", "\x82\x52"},
                                           WrongKeys{"HalfWidthKatakana", "\xb1"},
                                           WrongKeys{"HighBytes", "\x80\xfd\xff"},
                                           WrongKeys{"ArrowKey", "\x1b[A"}),
                         [](const auto& info) { return info.param.name; });

TEST(OpeningMenu, EveryByteButTheThreeChoicesIsAWrongKey) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '1' || byte == '2' || byte == '3' || byte == console::kBreakKey) continue;
    // The braces make a string of exactly one character, byte 0 included.
    const auto run = run_program(std::string{static_cast<char>(byte)});
    EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt() + static_cast<char>(byte) + kBell +
                                 menu_prompt())
        << "byte " << byte;
  }
}

TEST(OpeningMenu, TheBreakKeyEndsAtOnceWritingNothingMore) {
  // The literal is split because "\x033" would be read as the single character 0x33, which is "3".
  // The "3" behind the break key would bring the farewell if the program read on.
  const auto run = run_program("\x03" "3");
  EXPECT_EQ(run->output(), kStartup + opening_menu() + menu_prompt());
  EXPECT_EQ(run->ending(), ScriptedConsole::Ending::BreakKey);
  EXPECT_EQ(run->exit_status(), 0);
}

// "m" at the return prompt; the way there is a wrong answer at question 1.
const std::string kToReturnPrompt = "2x";

TEST(ReturnPrompt, OnlyLowerCaseMStartsANewCycleWithTheStartUpControlText) {
  const auto run = run_program(kToReturnPrompt + "M m");
  // The tail starts at the first return prompt, so both wrong keys show. A space is a wrong key
  // here, whereas a question passes over it.
  const std::string tail = after(run->output(), return_prompt());
  EXPECT_EQ(tail, return_prompt() + "M" + return_prompt() + " " + return_prompt() + "m" + kStartup + opening_menu() +
                      menu_prompt());
}

TEST(ReturnPrompt, EveryByteButMTypesThePromptOutAgainWithoutABeep) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 'm' || byte == console::kBreakKey) continue;
    const auto run = run_program(kToReturnPrompt + std::string{static_cast<char>(byte)});
    // A beep would stand between the echo and the second prompt and make this fail.
    EXPECT_TRUE(run->output().ends_with(return_prompt() + static_cast<char>(byte) + return_prompt())) << "byte " << byte;
  }
}

TEST(ReturnPrompt, IsTypedOutWholeInTwentyFourSteps) {
  auto run = run_program(kToReturnPrompt);
  const std::string& out = run->output();
  // Takes the last place where the prompt's rendition and position are written. Pauses are offsets
  // into the output, so those of question 1 lie before it and are not counted.
  const std::size_t start = out.rfind(rendition(33) + cursor(24, 5));
  ASSERT_NE(start, std::string::npos);
  std::size_t pauses_after = 0;
  for (std::size_t at : run->pauses()) pauses_after += at > start ? 1 : 0;
  // 47 bytes taken two at a time are 23 pairs and one byte over, hence 24 steps.
  EXPECT_EQ(pauses_after, 24u);
  EXPECT_EQ(out.substr(out.size() - 47), cp932(expected::kReturnPrompt));
}

TEST(ReturnPrompt, TheBreakKeyWhileWaitingEndsWithNothingMoreWritten) {
  // The "m" would start a new cycle if it were still read; equal outputs also show that the break
  // key is not echoed.
  const auto with_break = run_program(kToReturnPrompt + "\x03" "m");
  const auto without = run_program(kToReturnPrompt);
  EXPECT_EQ(with_break->output(), without->output());
  EXPECT_EQ(with_break->ending(), ScriptedConsole::Ending::BreakKey);
}

// A thousand cycles through the questionnaire, the advice and back behave
// exactly like the first.
TEST(MainLoop, AThousandCyclesWriteTheSameAsTheFirst) {
  // Menu choice 2, the answers 1, 0, 1, 1, 0 with Enter between them, then "m" at the return
  // prompt.
  const std::string cycle = "21\r0\r1\r1\r0m";
  const auto one = run_program(cycle);
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += cycle;
  const auto many = run_program(keys);
  // The single run ends with the opening of a second cycle; cutting that off leaves one cycle,
  // from start-up text to the echoed "m".
  const std::string first = one->output().substr(0, one->output().size() - (kStartup + opening_menu() + menu_prompt()).size());
  // Checked first so that the offsets below stay inside the output; only the last cycle is
  // followed by an extra opening.
  ASSERT_EQ(many->output().size(), 1000 * first.size() + (kStartup + opening_menu() + menu_prompt()).size());
  // Steps of 111 compare ten cycles, 0, 111 and so on up to 999, so the first and the last are
  // among them.
  for (std::size_t i = 0; i < 1000; i += 111) {
    EXPECT_EQ(many->output().substr(i * first.size(), first.size()), first) << "cycle " << i;
  }
}

}  // namespace
