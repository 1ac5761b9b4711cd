// The whole evaluation: the loop of screens from the first cycle to the end
// of the program.
#pragma once

#include "console/console.h"
#include "evaluation/record_keeper.h"
#include "evaluation/screen.h"

namespace evaluation {

// Runs one screen and returns the one that follows it; Ended stays Ended.
// Every evaluation that reaches its advice is handed to records first.
Screen run_screen(console::Console& console, Screen screen, RecordKeeper& records = no_records());

// Starts the first cycle and runs screen after screen until the program ends.
// Each screen returns before the next one starts, so a thousand cycles hold
// no more than one.
[[noreturn]] void run_evaluation(console::Console& console, RecordKeeper& records = no_records());

}  // namespace evaluation
