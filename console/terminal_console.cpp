#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Reads in one go before a key is handed out: a paste goes by as fast as
// the terminal passes it on, and input that never stops still leaves time
// for the keys.
constexpr int kMostReadsAtOnce = 256;

// A paste goes on arriving after a key in it that ends the program, and
// is thrown away until its end has come, before the terminal is given back:
// a terminal that brackets pastes says where that is, however slowly it
// hands the pieces over, and a paste of this long is not waited for any
// longer (a terminal that never ends one). Where the terminal brackets
// none, the end is guessed: input that has stopped for a moment.
constexpr std::chrono::seconds kPasteEndPatience{30};
// Far longer than a terminal takes between two pieces of one paste when
// they come as fast as it can pass them on, and too short to notice at the
// end of one; a key held down, or input that never stops, still lets the
// program end after the longest.
constexpr std::chrono::milliseconds kPasteQuietTime{200};
constexpr std::chrono::seconds kLongestQuietWait{2};

// In the background the console does not watch input, which is the
// shell's; "fg" continues it with a SIGCONT, and a look this often finds
// the terminal handed back without one too.
constexpr std::chrono::milliseconds kBackgroundLook{200};

// The home position first, then the erase (see erase_screen).
constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";

// A redraw's blank cells outside the kept screen: as the console's erase
// leaves them.
constexpr Rendition kBlankOnBlack{.foreground = {Colour::Kind::indexed, 7}, .background = {Colour::Kind::indexed, 0}};

std::optional<std::chrono::steady_clock::time_point> earliest(std::optional<std::chrono::steady_clock::time_point> a,
                                                              std::optional<std::chrono::steady_clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The terminal device a descriptor is open on, if it is a terminal.
std::optional<dev_t> terminal_device(int fd) {
  struct stat status {};
  if (!isatty(fd) || fstat(fd, &status) != 0) return std::nullopt;
  return status.st_rdev;
}

// The terminal on a descriptor, opened once more: a file description of the
// console's own, non-blocking, whose flags nobody else shares (setting
// O_NONBLOCK on standard input would set it for the shell too, and leave it
// set if the program were killed). -1 where that cannot be done.
Descriptor open_own_descriptor(int shared, dev_t device, int access) {
  char name[256];
  if (ttyname_r(shared, name, sizeof name) != 0) return Descriptor();
  // O_NOCTTY: opening a terminal must never make it the controlling one.
  Descriptor own(open(name, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!own.is_open()) return own;
  struct stat status {};
  if (fstat(own.get(), &status) != 0 || status.st_rdev != device) return Descriptor();
  return own;
}

WindowSize window_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

// A read from the background would stop the process (SIGTTIN) and hold it
// in the read until "fg", with the screen still to be drawn again behind it.
// With SIGTTIN blocked the terminal fails the read with EIO instead. The
// console reads only in the foreground; this covers a Ctrl-Z and "bg"
// between its look and the read.
ssize_t read_terminal(int fd, char* buffer, std::size_t size, bool is_terminal) {
  if (!is_terminal) return read(fd, buffer, size);
  sigset_t hold_off;
  sigset_t previous;
  sigemptyset(&hold_off);
  sigaddset(&hold_off, SIGTTIN);
  sigprocmask(SIG_BLOCK, &hold_off, &previous);
  const ssize_t count = read(fd, buffer, size);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return count;
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::open(const std::string& codeset, std::string& error) {
  std::optional<Transcoder> transcoder = open_transcoder(codeset, error);
  if (!transcoder) return nullptr;
  std::unique_ptr<Redraw> redraw;
  if (isatty(STDOUT_FILENO)) {
    redraw = std::make_unique<Redraw>();
    if (codeset != "UTF-8") {
      redraw->to_utf8 = std::make_unique<Converter>("UTF-8", codeset.c_str());
      redraw->to_terminal = std::make_unique<Converter>(codeset.c_str(), kCodePoints);
    }
    const WindowSize window = window_size();
    redraw->copy =
        std::make_unique<ScreenCopy>(std::max(window.rows, kScreenRows), std::max(window.columns, kScreenColumns));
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
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(transcoder->encoder),
                                                              std::move(transcoder->decoder), std::move(redraw),
                                                              open_channels(), isatty(STDOUT_FILENO) != 0));
}

// Keys and output on one terminal, the usual case, share one descriptor.
TerminalConsole::Channels TerminalConsole::open_channels() {
  Channels channels;
  const std::optional<dev_t> input = terminal_device(STDIN_FILENO);
  const std::optional<dev_t> output = terminal_device(STDOUT_FILENO);
  channels.input_is_terminal = input.has_value();
  if (input && output && *input == *output) {
    if (Descriptor own = open_own_descriptor(STDIN_FILENO, *input, O_RDWR); own.is_open()) {
      channels.input = channels.output = own.get();
      channels.own_input = std::move(own);
    }
    return channels;
  }
  if (input) {
    if (Descriptor own = open_own_descriptor(STDIN_FILENO, *input, O_RDONLY); own.is_open()) {
      channels.input = own.get();
      channels.own_input = std::move(own);
    }
  }
  if (output) {
    if (Descriptor own = open_own_descriptor(STDOUT_FILENO, *output, O_WRONLY); own.is_open()) {
      channels.output = own.get();
      channels.own_output = std::move(own);
    }
  }
  return channels;
}

// A descriptor of the console's own never blocks; standard input or output
// may.
bool TerminalConsole::Channels::blocks(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags < 0 || (flags & O_NONBLOCK) == 0;
}

// Where the console waits it takes the break key itself (see
// terminal_mode::watch_for_break); around a call that may block, and out of
// the console, the key's handler ends the program.
class TerminalConsole::BreakWatch {
 public:
  BreakWatch(TerminalConsole& console, bool watching) : console_(console), before_(console.watching_break_) {
    console_.watching_break_ = watching;
    terminal_mode::watch_for_break(watching);
  }
  ~BreakWatch() {
    console_.watching_break_ = before_;
    terminal_mode::watch_for_break(before_);
  }
  BreakWatch(const BreakWatch&) = delete;
  BreakWatch& operator=(const BreakWatch&) = delete;

 private:
  TerminalConsole& console_;
  bool before_;
};

// On a terminal the output begins with the console's screen settings, in the
// same write as the first screen. Output that goes elsewhere (a file, a
// pipe) is the application's alone.
TerminalConsole::TerminalConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder,
                                 std::unique_ptr<Redraw> redraw, Channels channels, bool output_is_terminal)
    : encoder_(std::move(encoder)),
      decoder_(std::move(decoder)),
      redraw_(std::move(redraw)),
      channels_(std::move(channels)) {
  channels_.input_blocks = Channels::blocks(channels_.input);
  channels_.output_blocks = Channels::blocks(channels_.output);
  if (!output_is_terminal) return;
  on_black_ = std::make_unique<OnBlack>();
  unsent_ = terminal_mode::kAutowrapOff;
  unsent_ += kWhiteOnBlack;
  terminal_mode::note_screen_settings();
}

TerminalConsole::~TerminalConsole() { terminal_mode::restore(); }

// Homed before the erase, not after: the same screen, and a terminal that
// leaves part of a row behind when it erases with the cursor elsewhere
// (mlterm 3.9) erases it all. The erase takes the background set, black.
void TerminalConsole::erase_screen() { emit(kHomeAndErase); }

// The deadline is fixed at the start, so that whatever the wait does on the
// way (keys, drawing) the steps of typed-out text keep their pace.
void TerminalConsole::wait_for(std::chrono::nanoseconds duration) {
  const BreakWatch watch(*this, true);
  send_output();
  const Clock::time_point deadline = Clock::now() + duration;
  while (Clock::now() < deadline) wait_once(deadline);
}

void TerminalConsole::end_process(int status) {
  const BreakWatch watch(*this, true);
  // What the application wrote last (the farewell) still goes out, once:
  // if the output itself has failed, the second way here leaves it be.
  if (!ending_) {
    ending_ = true;
    send_output();
  }
  terminal_mode::begin_leaving();
  if (!leave_at_once_) discard_rest_of_paste();
  terminal_mode::leave();
  const int said = terminal_mode::say_parting_words(status);
  // After the records' words: the last line says why the program ended.
  if (!failure_.empty()) (void)!write(STDERR_FILENO, failure_.data(), failure_.size());
  std::_Exit(said);
}

void TerminalConsole::fail(std::string_view what, int error_number) {
  failure_ = "mceval: ";
  failure_ += what;
  failure_ += ": ";
  failure_ += std::strerror(error_number);
  failure_ += '\n';
  end_program(1);
}

// Output is sent when the program next waits (for a key or a pause) or
// ends, so that a screen drawn in several operations goes out in one write:
// no one can see the difference, and the terminal draws it in one go.
void TerminalConsole::emit(std::string_view bytes) {
  if (!on_black_) {
    encoder_->encode(bytes, unsent_);
    return;
  }
  on_black_bytes_.clear();
  on_black_->pass(bytes, on_black_bytes_);
  encoder_->encode(on_black_bytes_, unsent_);
}

// What is being written is set aside first: a break key taken in while the
// terminal makes room ends the program without sending it a second time.
// In the background the terminal is the shell's, whatever the program was
// doing when it was stopped: its output goes into the copy only, which is
// drawn once it is back in the foreground (without a copy it waits there).
void TerminalConsole::send_output() {
  if (unsent_.empty()) return;
  if (!terminal_mode::output_in_foreground()) {
    if (redraw_) {
      keep_copy();
      unsent_.clear();
      missed_output_ = true;
    }
    return;
  }
  if (missed_output_) draw_again();
  keep_copy();
  sending_.swap(unsent_);
  write_out(sending_);
  sending_.clear();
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

// A terminal that reads slowly makes the program wait for room; meanwhile
// keys are taken in as they come, so that the break key behind a paste is
// never held up by output.
void TerminalConsole::write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write_once(bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      act_on_break();
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_for_room();
    } else {
      // Nobody reads the screen any more: there is no way to go on.
      fail("cannot write to standard output", written < 0 ? errno : EIO);
    }
  }
}

ssize_t TerminalConsole::write_once(std::string_view bytes) {
  if (!channels_.output_blocks) return write(channels_.output, bytes.data(), bytes.size());
  const BreakWatch unwatched(*this, false);
  return write(channels_.output, bytes.data(), bytes.size());
}

void TerminalConsole::wait_for_room() {
  pollfd ready[3] = {{channels_.output, POLLOUT, 0}};
  nfds_t watched = 1;
  const nfds_t input = may_read() ? watched++ : 0;
  if (input != 0) ready[input] = {channels_.input, POLLIN, 0};
  const int events = terminal_mode::screen_events_fd();
  const nfds_t woken = events >= 0 ? watched++ : 0;
  if (woken != 0) ready[woken] = {events, POLLIN, 0};
  if (poll(ready, watched, -1) > 0) {
    if (input != 0 && ready[input].revents != 0) read_input();
    // Screen events wait for the next wait for a key or a pause.
    if (woken != 0 && ready[woken].revents != 0) take_screen_events(Clock::now());
  }
  act_on_break();
}

int TerminalConsole::next_key() {
  const BreakWatch watch(*this, true);
  send_output();
  if (untaken() > 0) drain_input();
  while (untaken() == 0) {
    // The end of input ends the program, as the break key does; input that
    // failed ends it as a failure.
    if (input_ended_ && input_error_ != 0) fail("cannot read standard input", input_error_);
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
  const bool reads = may_read();
  std::optional<Clock::time_point> until = earliest(earliest(deadline, incomplete_key_due_), redraw_due_);
  if (in_background_) until = earliest(until, Clock::now() + kBackgroundLook);
  pollfd ready[2];
  nfds_t watched = 0;
  const int events = terminal_mode::screen_events_fd();
  if (reads) ready[watched++] = {channels_.input, POLLIN, 0};
  if (events >= 0) ready[watched++] = {events, POLLIN, 0};
  const int polled = poll_until(ready, watched, until);
  // A wait that fails (the system out of memory, a limit on descriptors) is
  // not the person leaving: the program cannot go on, as when its output
  // went away, and says so by its status.
  if (polled < 0 && errno != EINTR) end_program(1);
  if (polled > 0) {
    for (nfds_t i = 0; i < watched; ++i) {
      if (ready[i].revents == 0) continue;
      if (reads && i == 0) read_input();
      if (ready[i].fd == events) take_screen_events(Clock::now());
    }
  }
  act_on_break();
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

bool TerminalConsole::may_read() {
  if (input_ended_) return false;
  if (!channels_.input_is_terminal) return true;
  const bool background = !terminal_mode::in_foreground();
  if (in_background_ && !background) {
    terminal_mode::came_to_foreground();
    terminal_mode::bracket_pastes_again();
    if (!redraw_due_) redraw_due_ = Clock::now();
  }
  in_background_ = background;
  return !background;
}

void TerminalConsole::drain_input() {
  for (int reads = 0; reads < kMostReadsAtOnce && may_read(); ++reads) {
    pollfd ready{channels_.input, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    read_input();
  }
}

// Takes in what has arrived, however many keys the application has yet to
// take: the terminal's own buffer never fills, so the break key behind a
// paste still reaches the line discipline.
// Standard input itself (not a descriptor of the console's own) blocks: no
// more is asked for than is there, so that a read after a Ctrl-Z (which
// throws typed-ahead input away) and "fg" does not wait for a key with the
// screen still to be drawn again.
ssize_t TerminalConsole::read_once(char* buffer, std::size_t size) {
  if (!channels_.input_blocks) return read_terminal(channels_.input, buffer, size, channels_.input_is_terminal);
  int waiting = 0;
  if (channels_.input_is_terminal && ioctl(channels_.input, FIONREAD, &waiting) == 0 && waiting > 0) {
    size = std::min(size, static_cast<std::size_t>(waiting));
  }
  const BreakWatch unwatched(*this, false);
  return read_terminal(channels_.input, buffer, size, channels_.input_is_terminal);
}

void TerminalConsole::read_input() {
  char buffer[kReadSize];
  const ssize_t count = read_once(buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // The terminal was taken from the program between the look and the read.
  if (count < 0 && errno == EIO && channels_.input_is_terminal && !terminal_mode::in_foreground()) return;
  // A terminal read gives 0, or fails with EIO, only once it has hung up.
  if (channels_.input_is_terminal && (count == 0 || (count < 0 && errno == EIO))) terminal_mode::hang_up();
  const std::size_t from = keys_.size();
  if (count <= 0) {
    input_ended_ = true;
    if (count < 0 && !channels_.input_is_terminal) input_error_ = errno;
    incomplete_key_due_.reset();
    decoder_->flush(keys_);
    take_in(from);
    return;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(count));
  if (untaken() >= kTypedAheadKeys) {
    // Decoded all the same, so that the end of a paste among them is seen.
    std::string dropped;
    decoder_->decode(bytes, dropped);
    if (dropped.find(static_cast<char>(kBreakKey)) != std::string::npos) end_by_break();
    return;
  }
  decoder_->decode(bytes, keys_);
  take_in(from);
  incomplete_key_due_.reset();
  // Within a paste the rest of a key cut between two pieces is on its way,
  // however long the terminal takes to send it.
  if (decoder_->has_pending() && !decoder_->in_paste()) incomplete_key_due_ = Clock::now() + kIncompleteKeyTimeout;
}

// The break key noted by its handler ends the program from here, at once:
// also inside a paste, whose end it does not wait for. On the way out, where
// the program already is, it ends any wait for a paste's rest.
void TerminalConsole::act_on_break() {
  if (!terminal_mode::take_break()) return;
  if (ending_) leave_at_once_ = true;
  end_by_break();
}

// The break key, as a signal or as the byte, ends the program at once: also
// inside a paste, whose end it does not wait for.
void TerminalConsole::end_by_break() {
  ended_by_break_ = true;
  end_program(0);
}

// Reads and throws away what has come; false once nothing more can come.
bool TerminalConsole::throw_away_input() {
  char buffer[kReadSize];
  const ssize_t count = read_once(buffer, sizeof buffer);
  if (count < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (count == 0) return false;
  std::string keys;
  decoder_->decode(std::string_view(buffer, static_cast<std::size_t>(count)), keys);
  return true;
}

// When the wait for the rest of a paste ends, from its start, the last
// input and whether input came that no bracket accounts for; a moment past
// when nothing is to be waited for.
TerminalConsole::Clock::time_point TerminalConsole::rest_of_paste_due(Clock::time_point start,
                                                                      Clock::time_point last_input,
                                                                      bool unbracketed) const {
  // A paste the break key cut short gets only the quiet time: the key
  // ends the program at once, and what of the paste comes later is the
  // shell's.
  if (decoder_->in_paste() && !ended_by_break_) return start + kPasteEndPatience;
  if ((unbracketed && !decoder_->brackets_pastes()) || (ended_by_break_ && decoder_->in_paste()))
    return std::min(last_input + kPasteQuietTime, start + kLongestQuietWait);
  return start;
}

// Before the mode is put back, which would echo it. Keys read and never
// taken may be the start of a paste, and so may input still queued: it is
// read, so that a paste's brackets in it are seen. Only from the
// foreground: in the background what comes is the shell's. A plain key
// that ends the program, nothing typed after it, waits for nothing.
void TerminalConsole::discard_rest_of_paste() {
  if (!channels_.input_is_terminal || input_ended_) return;
  const Clock::time_point start = Clock::now();
  Clock::time_point last_input = start;
  bool unbracketed = untaken() > 0;
  const int events = terminal_mode::screen_events_fd();
  for (;;) {
    if (terminal_mode::take_break() || !terminal_mode::in_foreground()) return;
    pollfd ready[2] = {{channels_.input, POLLIN, 0}, {events, POLLIN, 0}};
    const int polled = poll_until(ready, events >= 0 ? 2 : 1, rest_of_paste_due(start, last_input, unbracketed));
    if (polled < 0 && errno == EINTR) continue;
    // Its end has come, quiet for long enough, or waited for long enough.
    if (polled <= 0) return;
    if (events >= 0 && ready[1].revents != 0) (void)terminal_mode::take_screen_events();
    if ((ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    if (!throw_away_input()) return;
    last_input = Clock::now();
    unbracketed = true;
  }
}

// Where Ctrl-C is not turned into a signal (input that is not a terminal)
// the byte itself is the break key, and it acts when it arrives, not after
// the keys typed ahead of it.
void TerminalConsole::take_in(std::size_t decoded_from) {
  if (keys_.find(static_cast<char>(kBreakKey), decoded_from) != std::string::npos) end_by_break();
}

void TerminalConsole::take_screen_events(Clock::time_point now) {
  const terminal_mode::ScreenEvents events = terminal_mode::take_screen_events();
  if (events.resized) {
    redraw_due_ = now + kResizeSettleTime;
  } else if (events.resumed && !redraw_due_) {
    redraw_due_ = now;
  }
  if (events.resumed) terminal_mode::bracket_pastes_again();
}

// Not a write of the application's: the copy is neither fed nor changed.
// A screen of the background would be drawn over the shell's; the "fg"
// that brings the program back draws it then.
void TerminalConsole::draw_again() {
  if (!redraw_ || !terminal_mode::in_foreground()) return;
  missed_output_ = false;
  Converter* to_terminal = redraw_->to_terminal.get();
  // What a stop may have turned back on, and the window beyond the screen
  // on black as the screen is.
  std::string bytes(terminal_mode::kAutowrapOff);
  bytes += redraw_screen(
      redraw_->copy->image(), window_size(),
      [to_terminal](char32_t character, std::string& out) {
        if (to_terminal == nullptr) {
          utf8::append(character, out);
          return true;
        }
        return to_terminal->convert_code_point(character, out);
      },
      kBlankOnBlack);
  write_out(bytes);
}

void TerminalConsole::echo(int key) {
  if (!is_echoed(key)) return;
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

void TerminalConsole::attribute_changed(int code) { terminal_mode::note_text_attribute(code); }

}  // namespace console
