// The whole evaluation: the loop of screens from the first cycle to the end
// of the program.
#pragma once

#include "console/console.h"
#include "evaluation/screen.h"

namespace evaluation {

// Runs one screen and returns the one that follows it; Ended stays Ended.
Screen run_screen(console::Console& console, Screen screen);

// Starts the first cycle and runs screen after screen until the program ends.
// Each screen returns before the next one starts, so a thousand cycles hold
// no more than one.
[[noreturn]] void run_evaluation(console::Console& console);

}  // namespace evaluation
