#include "evaluation/leaving.h"

#include "console/control_bytes.h"
#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"

namespace evaluation {

namespace {

// Written after an ESC on the way out: SGR 0, so that whatever runs after us
// starts in the normal rendition; harmless where it is not understood.
constexpr console::Text kClosingControlText = "[0m";

constexpr console::Text kFarewellText = u8"ＭＳ－ＤＯＳに戻ります。"_cp932;
static_assert(kFarewellText.size() == 24);

constexpr int kFarewellRow = 10;
constexpr int kFarewellColumn = 10;

}  // namespace

// The farewell has no line end after it; the process ends right after.
Screen leave_program(console::Console& console) {
  console.write_char(console::kEscape);
  console.write_text(kClosingControlText);
  console.clear_screen();
  console.set_text_attribute(kNormal);
  console.move_cursor(kFarewellRow, kFarewellColumn);
  console.write_text(kFarewellText);
  return Screen::Ended;
}

}  // namespace evaluation
