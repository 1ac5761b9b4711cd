// The console on a real terminal (or on whatever standard input and output
// are): the one place that knows termios, signals and the terminal's
// encoding. On a terminal it keeps a copy of the screen and draws it again
// when the terminal lost it (a resize, a resume after a stop), in its waits:
// while pausing and while waiting for a key, when it also takes keys in.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/encoding/transcoder.h"
#include "console/terminal/screen_copy.h"

namespace console {

class TerminalConsole final : public Console {
 public:
  // Sets the console up on standard input and output. Null, with the reason
  // in error, when it cannot be set up; nothing has been written then.
  static std::unique_ptr<TerminalConsole> open(std::string& error);
  ~TerminalConsole() override;

 protected:
  void erase_screen() override;
  // Takes in keys meanwhile, and draws the screen again when it was lost.
  void wait_for(std::chrono::nanoseconds duration) override;
  // Puts the terminal back as it was found and ends the process.
  void end_process(int status) override;
  void emit(std::string_view bytes) override;
  int next_key() override;
  void echo(int key) override;
  void attribute_changed(int code) override;

 private:
  using Clock = std::chrono::steady_clock;

  // What draws the screen again: the copy, and the ways from the terminal's
  // encoding into it and back. Only where the output is a terminal.
  struct Redraw {
    std::unique_ptr<ScreenCopy> copy;
    std::unique_ptr<Converter> to_utf8;      // null where the terminal is UTF-8 already
    std::unique_ptr<Converter> to_terminal;  // code points to the terminal's encoding; null for UTF-8
  };

  TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder,
                  std::unique_ptr<Redraw> redraw);
  void write_out(std::string_view bytes);
  // Writes what the operations since the last wait produced.
  void send_output();
  void keep_copy();
  // One wait for input or a screen event, until the deadline if there is one.
  void wait_once(std::optional<Clock::time_point> deadline);
  void read_input();
  void take_in(std::size_t decoded_from);
  void take_screen_events(Clock::time_point now);
  void draw_again();
  std::size_t untaken() const { return keys_.size() - next_key_; }

  std::unique_ptr<OutputEncoder> encoder_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::unique_ptr<Redraw> redraw_;
  std::string unsent_;      // encoded output not yet written
  bool ending_ = false;
  std::string keys_;        // keys decoded, the untaken ones from next_key_ on
  std::size_t next_key_ = 0;
  bool input_ended_ = false;
  std::optional<Clock::time_point> incomplete_key_due_;  // when a partial key is given up
  std::optional<Clock::time_point> redraw_due_;
};

// The codeset the terminal is written in: the locale's, when it names one the
// converter knows other than plain ASCII; UTF-8 otherwise.
std::string terminal_codeset();

}  // namespace console
