// Text that types itself out: two bytes at a time, each pair on the screen
// before a short pause.
#pragma once

#include <chrono>

#include "console/console.h"

namespace evaluation {

// The pause after each step is a count from kPauseSteps down to 0.
inline constexpr int kPauseSteps = 1000;

// How long one count of the pause takes. The count ran on the machine's own
// speed; a fixed time per count gives the same effect on any machine. At
// 15 microseconds a count, a step pauses 15 ms: a line of 35 full-width
// characters types itself out in about half a second, slow enough to be seen
// growing and quick enough not to keep the rider waiting. A test build may
// shorten it at compile time; the shipped program has no way to change it.
#ifndef MCEVAL_PAUSE_COUNT_NANOSECONDS
#define MCEVAL_PAUSE_COUNT_NANOSECONDS 15000
#endif
inline constexpr std::chrono::nanoseconds kPauseCountTime{MCEVAL_PAUSE_COUNT_NANOSECONDS};
inline constexpr std::chrono::nanoseconds kPauseStepTime = kPauseSteps * kPauseCountTime;
static_assert(kPauseStepTime <= std::chrono::milliseconds(25));

void write_paced(console::Console& console, int attribute, int row, int column, console::Text text);
void pause_briefly(console::Console& console);

}  // namespace evaluation
