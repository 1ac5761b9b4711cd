#include "evaluation/opening_menu.h"

#include "console/control_bytes.h"
#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"

namespace evaluation {

namespace {

using console::Text;

// Written after an ESC at the start of every cycle: DECTCEM "show cursor".
// Every prompt waits for a key echoed at the cursor, so the cursor must be
// visible even if a program before us hid it; a terminal that does not know
// the sequence ignores it.
constexpr Text kStartupControlText = "[?25h";

constexpr Text kOpeningMenuText =
    u8"\r\n"
    u8"                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験\r\n"
    u8"                 ----------------------------------------\r\n"
    u8"\r\n"
    u8"                １  ＭＣ繰安性の対応表\r\n"
    u8"\r\n"
    u8"                ２　試験参加ライダーの官能評価\r\n"
    u8"\r\n"
    u8"                ３　終了\r\n"_cp932;
static_assert(kOpeningMenuText.size() == 240);

constexpr Text kMenuPromptText = u8"番号(半角小文字)を入力 "_cp932;
static_assert(kMenuPromptText.size() == 23);

constexpr int kMenuPromptRow = 20;
constexpr int kMenuPromptColumn = 10;
constexpr int kTableKey = '1';
constexpr int kQuestionnaireKey = '2';
constexpr int kLeaveKey = '3';

}  // namespace

Screen begin_cycle(console::Console& console) {
  console.write_char(console::kEscape);
  console.write_text(kStartupControlText);
  return Screen::OpeningMenu;
}

Screen show_opening_menu(console::Console& console) {
  console.clear_screen();
  console.set_text_attribute(kNormal);
  console.write_text(kOpeningMenuText);
  return Screen::MenuPrompt;
}

// A wrong key rewrites only the prompt, over itself; the menu stays.
Screen read_menu_choice(console::Console& console) {
  console.move_cursor(kMenuPromptRow, kMenuPromptColumn);
  console.set_text_attribute(kYellow);
  console.write_text(kMenuPromptText);
  switch (console.read_key()) {
    case kTableKey:
      return Screen::TableScreen;
    case kQuestionnaireKey:
      return Screen::Questionnaire;
    case kLeaveKey:
      return Screen::Leaving;
    default:
      console.write_char(console::kBell);
      return Screen::MenuPrompt;
  }
}

}  // namespace evaluation
