// Typed-out text: two bytes a step, each step on the screen before its pause.
#include <gtest/gtest.h>

#include <string>

#include "console/scripted_console.h"
#include "evaluation/paced_output.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::ScriptedConsole;
using testing_support::cp932;

TEST(WritePaced, AnEmptyTextSetsOnlyTheRenditionAndThePlace) {
  ScriptedConsole console("");
  evaluation::write_paced(console, 33, 24, 5, "");
  // The rendition and the cursor position go out even without text; with no step to show, there is
  // no pause.
  EXPECT_EQ(console.output(), "\x1b[33m\x1b[24;5H");
  EXPECT_TRUE(console.pauses().empty());
}

TEST(WritePaced, AOneByteTextIsWrittenThenPausedOnce) {
  ScriptedConsole console("");
  evaluation::write_paced(console, 32, 8, 5, "x");
  EXPECT_EQ(console.output(), "\x1b[32m\x1b[8;5Hx");
  ASSERT_EQ(console.pauses().size(), 1u);
  // Each entry in pauses() is the output length at that pause, so equality with the final length
  // shows that the byte went out first.
  EXPECT_EQ(console.pauses()[0], console.output().size());
}

TEST(WritePaced, TheReturnPromptGoesOutInTwentyFourStepsWithItsLastByteAlone) {
  const std::string prompt = cp932(expected::kReturnPrompt);
  ScriptedConsole console("");
  evaluation::write_paced(console, 33, 24, 5, prompt);
  const auto steps = testing_support::steps_between_pauses(console);
  // 47 bytes make 23 pairs and one single byte.
  ASSERT_EQ(steps.size(), 24u);
  // No pause follows the control sequences, so they count as part of the first step; the loop
  // below therefore starts at 1.
  EXPECT_EQ(steps[0], "\x1b[33m\x1b[24;5H m");
  EXPECT_EQ(steps[1], std::string(" ") + prompt[3]);  // a space and the first byte of "と"
  // Steps split by byte, not by character: step 22 takes bytes 44 and 45, leaving byte 46 for the
  // last.
  for (std::size_t i = 1; i < 23; ++i) EXPECT_EQ(steps[i], prompt.substr(2 * i, 2)) << "step " << i;
  EXPECT_EQ(steps[23], prompt.substr(46, 1));
  EXPECT_EQ(console.output(), "\x1b[33m\x1b[24;5H" + prompt);
}

TEST(WritePaced, EachStepIsTwoSingleByteWritesBeforeItsPause) {
  ScriptedConsole console("");
  evaluation::write_paced(console, 37, 5, 5, "abcd");
  // rendition, cursor, then a, b, pause, c, d, pause
  EXPECT_EQ(console.emits(), 6u);
  // The sequences take 11 bytes and the text 4, so the pauses fall at 13 and 15.
  EXPECT_EQ(console.pauses(), (std::vector<std::size_t>{console.output().size() - 2, console.output().size()}));
}

TEST(PauseBriefly, PausesForTheFixedStepTimeAndWritesNothing) {
  ScriptedConsole console("");
  evaluation::pause_briefly(console);
  EXPECT_TRUE(console.output().empty());
  EXPECT_EQ(console.paused_for(), evaluation::kPauseStepTime);
}

}  // namespace
