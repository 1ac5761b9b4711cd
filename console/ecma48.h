// Which keystrokes a console shows when it echoes them.
#pragma once

#include "control_bytes.h"

namespace console {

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
