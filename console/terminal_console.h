// The console on a real terminal (or on whatever standard input and output
// are): the one place that knows termios, signals and the terminal's
// encoding. On a terminal it keeps a copy of the screen and draws it again
// when the terminal lost it (a resize, a resume after a stop), in its waits:
// while pausing and while waiting for a key, when it also takes keys in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/encoding/transcoder.h"
#include "console/terminal/descriptor.h"
#include "console/terminal/on_black.h"
#include "console/terminal/screen_copy.h"

namespace console {

class TerminalConsole final : public Console {
 public:
  // Sets the console up on standard input and output, written and read in
  // codeset (locale_codeset). Null, with the reason in error, when it cannot
  // be set up; nothing has been written then.
  static std::unique_ptr<TerminalConsole> open(const std::string& codeset, std::string& error);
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

  // Where keys are read and output written. On a terminal each is a
  // descriptor of the console's own, opened on the same terminal with
  // O_NONBLOCK, so that neither a read nor a write can hold the program up
  // while the flags of the descriptors it shares with the shell stay as
  // they are; elsewhere (or where the terminal cannot be opened again)
  // standard input and output themselves.
  struct Channels {
    int input = 0;
    int output = 1;
    bool input_is_terminal = false;
    bool input_blocks = true;
    bool output_blocks = true;
    // The console's own descriptors, closed at its end: the one both use,
    // or one for either. Standard input and output are left open.
    Descriptor own_input;
    Descriptor own_output;
    static bool blocks(int fd);
  };
  class BreakWatch;

  static Channels open_channels();
  TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder,
                  std::unique_ptr<Redraw> redraw, Channels channels, bool output_is_terminal);
  void write_out(std::string_view bytes);
  ssize_t write_once(std::string_view bytes);
  // Waits for the terminal to take output, taking in keys meanwhile.
  void wait_for_room();
  // Ends the program with status 1, saying what it could not do and why.
  [[noreturn]] void fail(std::string_view what, int error_number);
  // Takes in, without waiting, what input has arrived.
  void drain_input();
  // Whether keys may be read now: at the end of input, or in the
  // background (a read there would stop the program), they may not.
  bool may_read();
  // Writes what the operations since the last wait produced.
  void send_output();
  void keep_copy();
  // One wait for input or a screen event, until the deadline if there is one.
  void wait_once(std::optional<Clock::time_point> deadline);
  ssize_t read_once(char* buffer, std::size_t size);
  void read_input();
  void act_on_break();
  [[noreturn]] void end_by_break();
  // On the way out: throws away the rest of a paste still arriving.
  void discard_rest_of_paste();
  bool throw_away_input();
  Clock::time_point rest_of_paste_due(Clock::time_point start, Clock::time_point last_input, bool unbracketed) const;
  void take_in(std::size_t decoded_from);
  void take_screen_events(Clock::time_point now);
  void draw_again();
  std::size_t untaken() const { return keys_.size() - next_key_; }

  std::unique_ptr<OutputEncoder> encoder_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::unique_ptr<Redraw> redraw_;
  std::unique_ptr<OnBlack> on_black_;  // only where the output is a terminal
  std::string on_black_bytes_;         // reused for each emit
  std::string unsent_;                 // encoded output not yet written
  std::string sending_;                // encoded output being written
  bool ending_ = false;
  bool leave_at_once_ = false;   // the break key came on the way out
  bool ended_by_break_ = false;  // the break key ended the program
  bool watching_break_ = false;  // see BreakWatch
  std::string keys_;             // keys decoded, the untaken ones from next_key_ on
  std::size_t next_key_ = 0;
  bool input_ended_ = false;
  std::optional<Clock::time_point> incomplete_key_due_;  // when a partial key is given up
  std::optional<Clock::time_point> redraw_due_;
  Channels channels_;
  bool in_background_ = false;
  bool missed_output_ = false;  // output went into the copy only, in the background
  int input_error_ = 0;         // why input ended, when it failed
  std::string failure_;         // the line said at the end, when the program could not go on
};

}  // namespace console
