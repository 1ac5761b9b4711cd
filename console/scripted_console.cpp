/*
 * Plays a program against a string of keys in memory; an ending records its cause and status, then
 * unwinds to run() by exception.
 */
#include "console/scripted_console.h"

#include <utility>

namespace console {

ScriptedConsole::ScriptedConsole(std::string keys) : keys_(std::move(keys)) {}

void ScriptedConsole::run(const std::function<void(Console&)>& program) {
  try {
    program(*this);
  } catch (const Ended&) {
    return;
  }
}

void ScriptedConsole::wait_for(std::chrono::nanoseconds duration) {
  pauses_.push_back(output_.size());
  paused_for_ += duration;
}

void ScriptedConsole::end_process(int status) { end(Ending::Program, status); }

void ScriptedConsole::end(Ending how, int status) {
  ending_ = how;
  exit_status_ = status;
  throw Ended{};
}

void ScriptedConsole::emit(std::string_view bytes) {
  output_.append(bytes);
  ++emits_;
}

int ScriptedConsole::next_key() {
  if (next_ == keys_.size()) end(Ending::InputEnded, 0);
  // Through unsigned char, so that byte 0x82 becomes key 130, not a negative number where char is
  // signed.
  const int key = static_cast<unsigned char>(keys_[next_++]);
  // next_ has already moved on, so keys_taken() counts the break key too.
  if (key == kBreakKey) end(Ending::BreakKey, 0);
  return key;
}

void ScriptedConsole::echo(int key) {
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

}  // namespace console
