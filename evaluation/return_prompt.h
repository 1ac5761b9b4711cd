// The end of every questionnaire: the wait for "m" that starts the next cycle.
#pragma once

#include "console/console.h"
#include "evaluation/screen.h"

namespace evaluation {

Screen show_return_prompt(console::Console& console);

}  // namespace evaluation
