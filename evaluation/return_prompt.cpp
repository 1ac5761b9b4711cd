#include "evaluation/return_prompt.h"

#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"
#include "evaluation/paced_output.h"

namespace evaluation {

namespace {

constexpr console::Text kReturnPromptText = u8" m とキーイン，オプニング・メニューに戻ります。"_cp932;
static_assert(kReturnPromptText.size() == 47);

constexpr int kReturnPromptRow = 24;
constexpr int kReturnPromptColumn = 5;
constexpr int kMenuKey = 'm';

}  // namespace

// Typed out over whatever the screen shows; any key but "m" types it again,
// without a beep.
Screen show_return_prompt(console::Console& console) {
  console.set_text_attribute(kNormal);
  write_paced(console, kYellow, kReturnPromptRow, kReturnPromptColumn, kReturnPromptText);
  return console.read_key() == kMenuKey ? Screen::Start : Screen::ReturnPrompt;
}

}  // namespace evaluation
