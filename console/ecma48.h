// What a PC console did on its own and an ECMA-48 terminal (a terminal
// emulator, xterm.js) needs to be told: the consoles on such terminals share
// it from here.
#pragma once

#include <string_view>

#include "console/control_bytes.h"

namespace console {

// A PC console's erase homes the cursor; an ECMA-48 terminal leaves it where
// it was, so the home position is asked for too, in the same write.
inline constexpr std::string_view kEraseAndHome = "\x1b[2J\x1b[H";

// Echo shows what a key is, never what it would do as a control: ESC and the
// other control bytes would begin sequences or change the terminal's state,
// so only the ones whose effect is the console's own (moving the cursor, the
// bell) are echoed with the printable keys. LF is not among them: the key
// decoder hands every Enter key over as CR.
constexpr bool is_echoed(int key) {
  if (key >= 32) return key != 127;
  return key == kBell || key == kBackspace || key == kTab || key == kCarriageReturn;
}

}  // namespace console
