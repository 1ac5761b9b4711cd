#include "console/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <utility>

#include "console/control_bytes.h"
#include "console/ecma48.h"
#include "console/encoding/converter.h"
#include "console/encoding/utf8.h"
#include "console/terminal/portable_calls.h"
#include "console/terminal/screen_redraw.h"
#include "console/terminal/terminal_mode.h"

namespace console {

namespace {

// A keystroke's bytes arrive together; a sequence still incomplete after
// this long is given up as an unknown key instead of holding the key back.
constexpr std::chrono::milliseconds kIncompleteKeyTimeout{100};

// A window being dragged to a new size sends a resize at every step; the
// screen is drawn again once none came for this long.
constexpr std::chrono::milliseconds kResizeSettleTime{100};

// The screen the application draws on; a larger window's copy is as large
// as the window was at the start.
constexpr int kScreenRows = 24;
constexpr int kScreenColumns = 80;

// Input is taken in pieces this large: a paste empties the terminal's
// buffer in a few reads.
constexpr std::size_t kReadSize = 4096;

// Typed-ahead keys kept at least; past them further input is read and
// dropped, so that the break key behind it still arrives.
constexpr std::size_t kTypedAheadKeys = std::size_t{1} << 20;

WindowSize window_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

bool is_plain_ascii(const char* codeset) {
  const std::string_view name = codeset == nullptr ? "" : codeset;
  return name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

// The locale the environment names for characters, as setlocale takes it:
// the first of these that is set and not empty.
std::string_view named_character_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// Whether the name alone settles it: the C locale, or a name whose codeset
// part ("ja_JP.UTF-8@modifier") says UTF-8. Either way the answer is UTF-8,
// installed or not (a locale that is not installed leaves the C locale), so
// loading the locale, the slowest part of starting, can be left out.
bool named_locale_means_utf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  return is_utf8(std::string(codeset));
}

}  // namespace

std::string terminal_codeset() {
  if (named_locale_means_utf8(named_character_locale())) return "UTF-8";
  // Where the locale asked for is not installed, the C locale stays, and
  // with it UTF-8 below.
  (void)std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (is_plain_ascii(codeset) || is_utf8(codeset)) return "UTF-8";
  const Converter to_terminal(codeset, "UTF-32LE");
  const Converter from_terminal("UTF-32LE", codeset);
  if (!to_terminal.ok() || !from_terminal.ok()) return "UTF-8";
  return codeset;
}

std::unique_ptr<TerminalConsole> TerminalConsole::open(std::string& error) {
  const std::string codeset = terminal_codeset();
  std::optional<Transcoder> transcoder = open_transcoder(codeset, error);
  if (!transcoder) return nullptr;
  std::unique_ptr<Redraw> redraw;
  if (isatty(STDOUT_FILENO)) {
    redraw = std::make_unique<Redraw>();
    if (codeset != "UTF-8") {
      redraw->to_utf8 = std::make_unique<Converter>("UTF-8", codeset.c_str());
      redraw->to_terminal = std::make_unique<Converter>(codeset.c_str(), "UTF-32LE");
    }
    const WindowSize window = window_size();
    redraw->copy = std::make_unique<ScreenCopy>(std::max(window.rows, kScreenRows),
                                                std::max(window.columns, kScreenColumns));
    // Without a way there and back the program still runs; it only never
    // draws the screen again.
    if ((redraw->to_terminal && !redraw->to_terminal->ok()) || (redraw->to_utf8 && !redraw->to_utf8->ok())) {
      redraw.reset();
    }
  }
  if (!terminal_mode::enter()) {
    error = "cannot set the terminal's mode";
    return nullptr;
  }
  return std::unique_ptr<TerminalConsole>(
      new TerminalConsole(std::move(transcoder->encoder), std::move(transcoder->decoder), std::move(redraw)));
}

TerminalConsole::TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder,
                                 std::unique_ptr<Redraw> redraw)
    : encoder_(std::move(encoder)), decoder_(std::move(decoder)), redraw_(std::move(redraw)) {}

TerminalConsole::~TerminalConsole() { terminal_mode::restore(); }

void TerminalConsole::erase_screen() { emit(kEraseAndHome); }

// The deadline is fixed at the start, so that whatever the wait does on the
// way (keys, drawing) the steps of typed-out text keep their pace.
void TerminalConsole::wait_for(std::chrono::nanoseconds duration) {
  send_output();
  const Clock::time_point deadline = Clock::now() + duration;
  while (Clock::now() < deadline) wait_once(deadline);
}

void TerminalConsole::end_process(int status) {
  // What the application wrote last (the farewell) still goes out, once:
  // if the output itself has failed, the second way here leaves it be.
  if (!ending_) {
    ending_ = true;
    send_output();
  }
  terminal_mode::restore();
  std::_Exit(terminal_mode::say_parting_words(status));
}

// Output is sent when the program next waits (for a key or a pause) or
// ends, so that a screen drawn in several operations goes out in one write:
// no one can see the difference, and the terminal draws it in one go.
void TerminalConsole::emit(std::string_view bytes) { encoder_->encode(bytes, unsent_); }

void TerminalConsole::send_output() {
  if (unsent_.empty()) return;
  keep_copy();
  write_out(unsent_);
  unsent_.clear();
}

// The copy reads what the terminal was sent, so that it holds the
// characters the terminal shows.
void TerminalConsole::keep_copy() {
  if (!redraw_) return;
  if (redraw_->to_utf8) {
    redraw_->copy->feed(unsent_, *redraw_->to_utf8);
  } else {
    redraw_->copy->feed(unsent_);
  }
}

void TerminalConsole::write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      // Nobody reads the screen any more: there is no way to go on.
      end_program(1);
    }
  }
}

int TerminalConsole::next_key() {
  send_output();
  while (untaken() == 0) {
    // The end of input ends the program, as the break key does.
    if (input_ended_) end_program(0);
    wait_once(std::nullopt);
  }
  const int key = static_cast<unsigned char>(keys_[next_key_++]);
  // Taken keys are let go of in large steps, never one by one.
  if (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
  } else if (next_key_ >= kReadSize && next_key_ >= untaken()) {
    keys_.erase(0, next_key_);
    next_key_ = 0;
  }
  return key;
}

void TerminalConsole::wait_once(std::optional<Clock::time_point> deadline) {
  std::optional<Clock::time_point> until = deadline;
  for (const auto& due : {incomplete_key_due_, redraw_due_}) {
    if (due && (!until || *due < *until)) until = due;
  }
  pollfd ready[2];
  nfds_t watched = 0;
  const int events = terminal_mode::screen_events_fd();
  if (!input_ended_) ready[watched++] = {STDIN_FILENO, POLLIN, 0};
  if (events >= 0) ready[watched++] = {events, POLLIN, 0};
  const int polled = poll_until(ready, watched, until);
  // A wait that fails (the system out of memory, a limit on descriptors) is
  // not the person leaving: the program cannot go on, as when its output
  // went away, and says so by its status.
  if (polled < 0 && errno != EINTR) end_program(1);
  if (polled > 0) {
    for (nfds_t i = 0; i < watched; ++i) {
      if (ready[i].revents == 0) continue;
      if (ready[i].fd == STDIN_FILENO) read_input();
      if (ready[i].fd == events) take_screen_events(Clock::now());
    }
  }
  const Clock::time_point now = Clock::now();
  if (incomplete_key_due_ && now >= *incomplete_key_due_) {
    incomplete_key_due_.reset();
    const std::size_t from = keys_.size();
    decoder_->flush(keys_);
    take_in(from);
  }
  if (redraw_due_ && now >= *redraw_due_) {
    redraw_due_.reset();
    draw_again();
  }
}

// Takes in what has arrived, however many keys the application has yet to
// take: the terminal's own buffer never fills, so the break key behind a
// paste still reaches the line discipline.
void TerminalConsole::read_input() {
  char buffer[kReadSize];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  const std::size_t from = keys_.size();
  if (count <= 0) {
    input_ended_ = true;
    incomplete_key_due_.reset();
    decoder_->flush(keys_);
    take_in(from);
    return;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(count));
  if (untaken() >= kTypedAheadKeys) {
    if (bytes.find(static_cast<char>(kBreakKey)) != std::string_view::npos) end_program(0);
    return;
  }
  decoder_->decode(bytes, keys_);
  take_in(from);
  incomplete_key_due_.reset();
  if (decoder_->has_pending()) incomplete_key_due_ = Clock::now() + kIncompleteKeyTimeout;
}

// Where Ctrl-C is not turned into a signal (input that is not a terminal)
// the byte itself is the break key, and it acts when it arrives, not after
// the keys typed ahead of it.
void TerminalConsole::take_in(std::size_t decoded_from) {
  if (keys_.find(static_cast<char>(kBreakKey), decoded_from) != std::string::npos) end_program(0);
}

void TerminalConsole::take_screen_events(Clock::time_point now) {
  const terminal_mode::ScreenEvents events = terminal_mode::take_screen_events();
  if (events.resized) {
    redraw_due_ = now + kResizeSettleTime;
  } else if (events.resumed && !redraw_due_) {
    redraw_due_ = now;
  }
}

// Not a write of the application's: the copy is neither fed nor changed.
void TerminalConsole::draw_again() {
  if (!redraw_) return;
  Converter* to_terminal = redraw_->to_terminal.get();
  const std::string bytes =
      redraw_screen(redraw_->copy->image(), window_size(), [to_terminal](char32_t character, std::string& out) {
        if (to_terminal == nullptr) {
          utf8::append(character, out);
          return true;
        }
        return to_terminal->convert_code_point(character, out);
      });
  write_out(bytes);
}

void TerminalConsole::echo(int key) {
  if (!is_echoed(key)) return;
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

void TerminalConsole::attribute_changed(int code) { terminal_mode::note_text_attribute(code); }

}  // namespace console
