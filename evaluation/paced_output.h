// Text that types itself out: two bytes at a time, each pair on the screen
// before a short pause.
#pragma once

#include <chrono>

#include "console/console.h"

namespace evaluation {

// The pause after each step is a count from kPauseSteps down to 0.
inline constexpr int kPauseSteps = 1000;

// The pause of one step, as the program linked has it (paced_output.cpp):
// the only part of the application that a test build with a shorter pause
// compiles differently. Initialized there from a constant expression: no
// dynamic initialization, whatever includes this.
extern const std::chrono::nanoseconds kPauseStepTime;  // NOLINT(bugprone-dynamic-static-initializers)

void write_paced(console::Console& console, int attribute, int row, int column, console::Text text);
void pause_briefly(console::Console& console);

}  // namespace evaluation
