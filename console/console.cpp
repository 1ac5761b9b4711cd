#include "console/console.h"

#include <cstdlib>
#include <string>

namespace console {

void Console::clear_screen() { erase_screen(); }

void Console::erase_screen() { emit("\x1b[2J"); }

// The numbers by std::to_string, not printf, which would bring the whole of
// printf (floating point too) into the page's program.
void Console::move_cursor(int row, int column) {
  if (row == 0 && column == 0) {
    emit("\x1b[H");
  } else {
    emit("\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H');
  }
}

void Console::set_text_attribute(int code) {
  emit("\x1b[" + std::to_string(code) + 'm');
  attribute_changed(code);
}

void Console::write_text(Text text) {
  if (!text.empty()) emit(text);
}

void Console::write_char(int code) {
  const char byte = static_cast<char>(code & 0xFF);
  emit({&byte, 1});
}

void Console::new_line() { emit("\r\n"); }

int Console::read_key() {
  const int key = next_key();
  echo(key);
  return key;
}

// Passed over are the keystrokes that put no character of an answer on the
// screen: the control bytes and the space (0 to 32), DEL (127), and 128 and
// 253 to 255, which are neither a character nor a lead byte in code page
// 932. So an Enter, Tab, Esc or space typed before the key that counts is
// taken as a slip, not as a wrong key.
int Console::read_nonblank_key() {
  for (;;) {
    const int key = read_key();
    const bool passed_over = key <= 32 || key == 127 || key == 128 || key >= 253;
    if (!passed_over) return key;
  }
}

void Console::pause(std::chrono::nanoseconds duration) { wait_for(duration); }

void Console::end_program(int status) {
  end_process(status);
  // An implementation that came back would break every caller's assumption.
  std::abort();
}

void Console::set_counter(int index, std::int32_t value) {
  if (index >= 0 && index < kCounterCells) counters_[static_cast<std::size_t>(index)] = value;
}

std::int32_t Console::get_counter(int index) const {
  if (index < 0 || index >= kCounterCells) return 0;
  return counters_[static_cast<std::size_t>(index)];
}

}  // namespace console
