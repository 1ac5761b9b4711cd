// The exit choice of the opening menu.
#pragma once

#include "console/console.h"
#include "evaluation/screen.h"

namespace evaluation {

Screen leave_program(console::Console& console);

}  // namespace evaluation
