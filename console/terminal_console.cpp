#include "terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "control_bytes.h"
#include "key_echo.h"
#include "terminal_mode.h"

namespace console {

namespace {

// A keystroke's bytes arrive together; a sequence still incomplete after
// this long is given up as an unknown key instead of holding the key back.
constexpr int kIncompleteKeyTimeoutMs = 100;


bool is_plain_ascii(const char* codeset) {
  const std::string_view name = codeset == nullptr ? "" : codeset;
  return name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

}  // namespace

std::string terminal_codeset() {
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
  std::unique_ptr<OutputEncoder> encoder = OutputEncoder::create(codeset, error);
  if (!encoder) return nullptr;
  std::unique_ptr<InputDecoder> decoder = InputDecoder::create(codeset, error);
  if (!decoder) return nullptr;
  if (!terminal_mode::enter()) {
    error = "cannot set the terminal's mode";
    return nullptr;
  }
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(encoder), std::move(decoder)));
}

TerminalConsole::TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<InputDecoder> decoder)
    : encoder_(std::move(encoder)), decoder_(std::move(decoder)) {}

TerminalConsole::~TerminalConsole() { terminal_mode::restore(); }

// A PC console's erase homes the cursor; ECMA-48 terminals leave it where it
// was, so the home position is asked for as well, in the same write.
void TerminalConsole::clear_screen() { emit("\x1b[2J\x1b[H"); }

void TerminalConsole::pause(std::chrono::nanoseconds duration) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto total = deadline.tv_nsec + duration.count();
  deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(total % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void TerminalConsole::end_process(int status) {
  terminal_mode::restore();
  std::_Exit(status);
}

void TerminalConsole::emit(std::string_view bytes) {
  encoded_.clear();
  encoder_->encode(bytes, encoded_);
  if (!encoded_.empty()) write_out(encoded_);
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
  if (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
    read_more_keys();
  }
  const int key = static_cast<unsigned char>(keys_[next_key_++]);
  // Where Ctrl-C is not turned into a signal (input that is not a terminal)
  // the byte itself is the break key.
  if (key == kBreakKey) end_program(0);
  return key;
}

// Blocks until at least one key is decoded. The end of input ends the
// program, as the break key does.
void TerminalConsole::read_more_keys() {
  char buffer[256];
  while (keys_.empty()) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, decoder_->has_pending() ? kIncompleteKeyTimeoutMs : -1);
    if (polled < 0) {
      if (errno == EINTR) continue;
      end_program(0);
    }
    if (polled == 0) {
      decoder_->flush(keys_);
      continue;
    }
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (count <= 0) {
      decoder_->flush(keys_);
      if (keys_.empty()) end_program(0);
      return;
    }
    decoder_->decode({buffer, static_cast<std::size_t>(count)}, keys_);
  }
}

void TerminalConsole::echo(int key) {
  if (!is_echoed(key)) return;
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

void TerminalConsole::attribute_changed(int code) { terminal_mode::note_text_attribute(code); }

}  // namespace console
