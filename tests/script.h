// Helpers for driving the evaluation through the scripted console and for
// writing down the bytes a screen must produce.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/control_bytes.h"
#include "console/scripted_console.h"

namespace testing_support {

// UTF-8 to code page 932 through the system's iconv at run time: a way to
// the expected bytes that does not go through the program's own texts.
std::string cp932(std::string_view utf8);

std::string cursor(int row, int column);
std::string rendition(int code);
inline const std::string kClear = "\x1b[2J";
inline const std::string kBell{console::kBell};
inline const std::string kCrLf{console::kCarriageReturn, console::kLineFeed};

// What write_paced writes for a text: the rendition, the cursor, the bytes.
std::string paced(int attribute, int row, int column, std::string_view cp932_text);

// The screens that several tests meet on their way, as the program must
// write them.
inline const std::string kStartup = "\x1b[?25h";  // ESC and the start-up control text
std::string opening_menu();                       // cleared screen and the menu
std::string menu_prompt();
std::string return_prompt();
std::string table_screen();                 // cleared screen, the table and its prompt
std::string question_screen(int question);  // from its beep to the instructions
std::string next_question_screen();
std::string leaving();  // the closing control text and the farewell

// The bytes read_nonblank_key passes over: 0 to 32, 127, 128, 253 to 255.
inline bool is_passed_over(int byte) { return byte <= 32 || byte == 127 || byte == 128 || byte >= 253; }

// Menu choice "2", then the given answers with Enter between them.
std::string questionnaire_keys(std::string_view answers);

// Runs the whole program on the given keys until it ends.
std::unique_ptr<console::ScriptedConsole> run_program(std::string keys);

// The output of a run from the first time `marker` occurs on.
std::string after(const std::string& output, const std::string& marker);

// Steps of a paced text: the output between consecutive pauses.
std::vector<std::string> steps_between_pauses(const console::ScriptedConsole& console);

}  // namespace testing_support
