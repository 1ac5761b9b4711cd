// The console on a real terminal (or on whatever standard input and output
// are): the one place that knows termios, signals and the terminal's
// encoding.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "console.h"
#include "transcoder.h"

namespace console {

class TerminalConsole final : public Console {
 public:
  // Sets the console up on standard input and output. Null, with the reason
  // in error, when it cannot be set up; nothing has been written then.
  static std::unique_ptr<TerminalConsole> open(std::string& error);
  ~TerminalConsole() override;

  void clear_screen() override;
  void pause(std::chrono::nanoseconds duration) override;

 protected:
  // Puts the terminal back as it was found and ends the process.
  void end_process(int status) override;
  void emit(std::string_view bytes) override;
  int next_key() override;
  void echo(int key) override;
  void attribute_changed(int code) override;

 private:
  TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<InputDecoder> decoder);
  void write_out(std::string_view bytes);
  void read_more_keys();

  std::unique_ptr<OutputEncoder> encoder_;
  std::unique_ptr<InputDecoder> decoder_;
  std::string encoded_;     // reused for each operation's output
  std::string keys_;        // keys decoded but not yet taken, oldest first
  std::size_t next_key_ = 0;
};

// The codeset the terminal is written in: the locale's, when it names one the
// converter knows other than plain ASCII; UTF-8 otherwise.
std::string terminal_codeset();

}  // namespace console
