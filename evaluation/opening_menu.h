// The start of every cycle and the opening menu with its three choices.
#pragma once

#include "console/console.h"
#include "evaluation/screen.h"

namespace evaluation {

Screen begin_cycle(console::Console& console);
Screen show_opening_menu(console::Console& console);
Screen read_menu_choice(console::Console& console);

}  // namespace evaluation
