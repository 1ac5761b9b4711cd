/*
 * Builds the bytes the evaluation must write and runs it to get the bytes it does write. Cursor
 * moves, renditions and converted texts are joined into whole screens. run_program plays a string
 * of keys to the end and hands back the console, whose output the last two functions cut into
 * pieces that can be compared with those screens.
 */
#include "script.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

#include "evaluation/main_loop.h"
#include "expected_screens.h"

namespace testing_support {

std::string cp932(std::string_view utf8) {
  iconv_t handle = iconv_open("CP932", "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 in iconv");
  // A CP932 character takes at most two bytes, so twice the UTF-8 size is always room enough.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(handle, &in_ptr, &in_left, &out_ptr, &out_left);
  // Closed before the result is checked, so that the throw below does not leak the handle.
  iconv_close(handle);
  if (result == static_cast<std::size_t>(-1)) throw std::runtime_error("text not convertible to CP932");
  // Cuts off the unused zeros: "A" gets a buffer of 6, leaves 5 and keeps 1 byte.
  out.resize(out.size() - out_left);
  return out;
}

std::string cursor(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

std::string rendition(int code) { return "\x1b[" + std::to_string(code) + "m"; }

std::string paced(int attribute, int row, int column, std::string_view cp932_text) {
  return rendition(attribute) + cursor(row, column) + std::string(cp932_text);
}

std::string opening_menu() { return kClear + rendition(0) + cp932(expected::kOpeningMenu); }

std::string menu_prompt() { return cursor(20, 10) + rendition(33) + cp932(expected::kMenuPrompt); }

std::string return_prompt() { return rendition(0) + paced(33, 24, 5, cp932(expected::kReturnPrompt)); }

std::string table_screen() {
  return kClear + rendition(0) + cp932(expected::kCorrespondenceScreen) + cursor(23, 0) + rendition(33) +
         cp932(expected::kTablePrompt);
}

std::string question_screen(int question) {
  // Questions count from 1, the list from 0: question 1 reads entry 0.
  return kBell + kClear + paced(32, 8, 5, cp932(expected::kQuestions.at(static_cast<std::size_t>(question - 1)))) +
         rendition(36) + cursor(11, 1) + cp932(expected::kAnswerInstructions);
}

std::string next_question_screen() {
  return kBell + kClear + cursor(17, 45) + rendition(33) + cp932(expected::kNextQuestionPrompt);
}

// The literal equals rendition(0), so the reset is expected on both sides of the clear.
std::string leaving() { return "\x1b[0m" + kClear + rendition(0) + cursor(10, 10) + cp932(expected::kFarewell); }

std::string questionnaire_keys(std::string_view answers) {
  std::string keys = "2";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // No Enter follows the last answer: "13" gives "21\r3", and no answers give just "2".
    if (i > 0) keys += '\r';
    keys += answers[i];
  }
  return keys;
}

std::unique_ptr<console::ScriptedConsole> run_program(std::string keys) {
  auto console = std::make_unique<console::ScriptedConsole>(std::move(keys));
  console->run([](console::Console& c) { evaluation::run_evaluation(c); });
  return console;
}

std::string after(const std::string& output, const std::string& marker) {
  const std::size_t at = output.find(marker);
  // A marker that never occurs gives an empty string, not an exception from substr.
  if (at == std::string::npos) return {};
  return output.substr(at);
}

std::vector<std::string> steps_between_pauses(const console::ScriptedConsole& console) {
  std::vector<std::string> steps;
  std::size_t from = 0;
  for (std::size_t at : console.pauses()) {
    // Pauses are offsets into the output: pauses at 3 and 7 give bytes 0 to 2 and 3 to 6. Whatever
    // follows the last pause belongs to no step.
    steps.push_back(console.output().substr(from, at - from));
    from = at;
  }
  return steps;
}

}  // namespace testing_support
