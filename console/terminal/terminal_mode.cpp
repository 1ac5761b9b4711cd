#include "console/terminal/terminal_mode.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "console/exit_status.h"
#include "console/terminal/descriptor.h"
#include "console/terminal/on_black.h"
#include "console/terminal/portable_calls.h"

namespace console::terminal_mode {

namespace {

// The cursor kept over a stop, and put back after it (DECSC, DECRC).
constexpr char kSaveCursor[] = {'\x1b', '7'};
constexpr char kRestoreCursor[] = {'\x1b', '8'};
// Pastes bracketed by the terminal (DECSET 2004), and no longer (DECRST),
// so that the program knows where a paste ends and the shell after it gets
// pastes as it asks for them itself.
constexpr char kBracketPastes[] = {'\x1b', '[', '?', '2', '0', '0', '4', 'h'};
constexpr char kStopBracketingPastes[] = {'\x1b', '[', '?', '2', '0', '0', '4', 'l'};

// Reached from signal handlers, so plain globals of plain types.
termios g_saved_mode;
termios g_single_key_mode;
volatile sig_atomic_t g_mode_changed = 0;
// Set once the program has begun to give the terminal back: a SIGCONT that
// comes in the middle (another "kill -CONT", or one the kernel hands over
// with the signal that ends the program) must not take single keys again
// after the mode has been put back.
volatile sig_atomic_t g_leaving = 0;
volatile sig_atomic_t g_output_is_terminal = 0;
volatile sig_atomic_t g_input_is_terminal = 0;
// Set where the keys and the output are one terminal, whose pastes the
// program reads: it is asked to bracket them.
volatile sig_atomic_t g_may_bracket_pastes = 0;
// Set while the terminal has been asked to bracket pastes and not told to
// stop.
volatile sig_atomic_t g_pastes_bracketed = 0;
// Set while the console waits where it takes the break key itself.
volatile sig_atomic_t g_break_watched = 0;
// A break key the console is to take.
volatile sig_atomic_t g_break_pending = 0;
volatile sig_atomic_t g_text_attribute = 0;
// Set once the console keeps the terminal in its own screen settings
// (kAutowrapOff, renditions on black).
volatile sig_atomic_t g_screen_settings = 0;
// Set when Ctrl-C cannot reach the program as SIGINT: the signal came
// ignored, or the terminal is not the program's controlling terminal.
volatile sig_atomic_t g_break_key_is_a_byte = 0;
// Set when the terminal is not the controlling one: its suspend key would
// stop whoever holds its foreground (setsid's parent, say), not this program.
volatile sig_atomic_t g_suspend_key_is_a_byte = 0;
// Set by handlers and taken by the console, each in one step.
std::atomic<bool> g_resized{false};
std::atomic<bool> g_resumed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "flags set in signal handlers");
// Two places for the parting words: the ones in use are never written to,
// so a handler that interrupts a change reads whole words, old or new.
char g_parting_words[2][kPartingWordsSize];
std::size_t g_parting_words_size[2] = {0, 0};
bool g_parting_words_fail[2] = {false, false};
std::atomic<int> g_parting_words_in_use{-1};
volatile sig_atomic_t g_parting_words_said = 0;
// Handlers write a byte to it so that a wait in progress ends at once.
int g_screen_events[2] = {-1, -1};

// Used on the way out and from signal handlers, so it must never hang: a
// terminal that takes nothing for a tenth of a second is given up on.
// Returns whether all of it was written.
bool write_out(const char* bytes, std::size_t size) {
  constexpr int kPatienceMs = 100;
  return write_all(STDOUT_FILENO, std::string_view(bytes, size), kPatienceMs) == 0;
}

// SGR with the given code, formatted without the library (signal-safe).
bool write_rendition(int code) {
  char sequence[16] = {'\x1b', '['};
  std::size_t at = 2;
  char digits[8];
  std::size_t count = 0;
  unsigned value = code < 0 ? 0u : static_cast<unsigned>(code);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < sizeof digits);
  while (count > 0) sequence[at++] = digits[--count];
  sequence[at++] = 'm';
  return write_out(sequence, at);
}

// The screen settings the shell expects back: autowrap on, the terminal's
// own colours.
constexpr char kAutowrapOn[] = {'\x1b', '[', '?', '7', 'h'};

bool write_shell_settings() {
  if (g_screen_settings && !write_out(kAutowrapOn, sizeof kAutowrapOn)) return false;
  return write_rendition(0);
}

// The last thing written: whatever comes after the program (the shell's
// prompt) is in the normal rendition. A terminal that has stopped reading
// would keep it stuck behind the output it has not taken; that output is
// dropped, as the line discipline drops it for Ctrl-C, and the reset goes
// out on its own.
void write_normal_rendition() {
  if (write_shell_settings()) return;
  tcflush(STDOUT_FILENO, TCOFLUSH);
  write_shell_settings();
}

// Back from a stop: the console's screen settings again, and the colour the
// text was being written in, on black.
void write_resumed_settings() {
  if (g_screen_settings) write_out(kAutowrapOff.data(), kAutowrapOff.size());
  const int code = g_text_attribute;
  write_rendition(code);
  if (!g_screen_settings) return;
  const std::string_view black = code == 0 || code == 39 ? kWhiteOnBlack : std::string_view("\x1b[40m");
  write_out(black.data(), black.size());
}

// The terminal's own mode with what single keys need changed; plain field
// arithmetic, so a signal handler may use it too.
termios single_key_mode(const termios& found) {
  termios mode = found;
  // ICANON off: each keystroke is delivered at once, no Enter needed.
  // ECHO off: the console echoes a key itself when it takes it, so keys
  //   typed ahead do not land in the middle of text being typed out, and
  //   echo goes through the same encoding as all other output.
  // ECHONL off: with ECHO off the terminal would still echo a newline of
  //   its own; the console echoes every key itself.
  // IEXTEN off: Ctrl-V and Ctrl-O arrive as keys instead of being taken by
  //   the line discipline.
  // ISIG stays on: Ctrl-C raises SIGINT at any moment, also while the
  //   program writes or pauses, and Ctrl-Z suspends.
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  // ICRNL, INLCR, IGNCR off: Enter arrives as 13, the code the prompts
  //   compare with. IXON off: Ctrl-S and Ctrl-Q are keys, not a flow
  //   control that could freeze the screen. ISTRIP off: all eight bits of
  //   multi-byte characters arrive.
  mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  // OPOST off: bytes reach the terminal exactly as written; the texts
  //   carry their own CR LF.
  mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
  // One byte per read, waiting as long as it takes.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  // Ctrl-\ would end the program with a core dump; here it is a key.
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Where no SIGINT can come of Ctrl-C (see choose_keys_without_signals),
  // byte 3 arrives as a key instead, and the console takes it as the break
  // key. Ctrl-Z on a terminal of another session would stop whoever holds
  // that terminal's foreground, not this program: there it is a key too.
  if (g_break_key_is_a_byte) mode.c_cc[VINTR] = _POSIX_VDISABLE;
  if (g_suspend_key_is_a_byte) mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  return mode;
}

bool same_mode(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
    return false;
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

// A background job that changes the terminal's mode or writes to it may be
// stopped for it (SIGTTOU); the program waits instead until "fg" continues
// it again. A terminal that is not the controlling one has no foreground to
// tell, and no job control to stop the process.
bool in_foreground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group == -1 || group == getpgrp();
}

// After a way out the shell's prompt starts on a line of its own below the
// program's last text (the cursor stands on the lowest row the program
// wrote), and what is below it, black, is erased in the shell's colours.
void write_line_for_the_shell() {
  if (!g_output_is_terminal || !in_foreground(STDOUT_FILENO)) return;
  constexpr char kNewLineAndErase[] = {'\r', '\n', '\x1b', '[', 'J'};
  sigset_t hold_off;
  sigset_t previous;
  sigemptyset(&hold_off);
  sigaddset(&hold_off, SIGTTOU);
  sigprocmask(SIG_BLOCK, &hold_off, &previous);
  write_out(kNewLineAndErase, sizeof kNewLineAndErase);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// After any stop ("fg" after Ctrl-Z, or after a SIGSTOP that gave the
// program no say): unless single keys are still taken, the mode found now
// (the user's, or the shell's) is the one to give back in the end, and
// single keys are made from it again.
void reenter_single_key_mode() {
  if (!g_mode_changed || g_leaving || !in_foreground(STDIN_FILENO)) return;
  termios found;
  if (tcgetattr(STDIN_FILENO, &found) != 0 || same_mode(found, g_single_key_mode)) return;
  g_saved_mode = found;
  g_single_key_mode = single_key_mode(found);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_single_key_mode);
}

void wake_screen_events() {
  if (g_screen_events[1] < 0) return;
  const char byte = 0;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  (void)write(g_screen_events[1], &byte, 1);
}

void restore_signal_default_and_raise(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  // A signal is blocked while its own handler runs, so raised now it would
  // only wait until the handler returns. Unblocked, its default action takes
  // place inside raise: the process stops right here (raise returns on
  // "fg") or ends at once, as if the signal had never been caught.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Cannot fail for a valid signal; there is nothing to do if it did.
  (void)raise(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts a plain read or write that a handled signal
  // interrupts. ppoll or poll, where the console waits, fail with
  // EINTR whatever the flag; the console's own loops try them again, and
  // that is what lets a resumed program go on where it was.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

bool is_ignored(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A signal the program was started with ignored (nohup, a script's trap)
// stays ignored.
void install_unless_ignored(int signal_number, void (*handler)(int)) {
  if (!is_ignored(signal_number)) install(signal_number, handler);
}

// The input queued in the terminal, thrown away from the foreground: in
// the background the queue holds what was typed for the shell.
void discard_unread_input() {
  if (!g_input_is_terminal || !in_foreground(STDIN_FILENO)) return;
  // A Ctrl-Z and "bg" in between would make the flush stop the program.
  sigset_t hold_off;
  sigset_t previous;
  sigemptyset(&hold_off);
  sigaddset(&hold_off, SIGTTOU);
  sigprocmask(SIG_BLOCK, &hold_off, &previous);
  tcflush(STDIN_FILENO, TCIFLUSH);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Asks the terminal to bracket pastes, from the foreground only: in the
// background the terminal is the shell's.
void bracket_pastes() {
  if (!g_may_bracket_pastes || g_leaving || !in_foreground(STDOUT_FILENO)) return;
  g_pastes_bracketed = 1;
  write_out(kBracketPastes, sizeof kBracketPastes);
}

// Before the normal rendition, and like it past output the terminal has
// stopped taking, which is dropped.
void stop_bracketing_pastes() {
  if (!g_pastes_bracketed) return;
  g_pastes_bracketed = 0;
  if (write_out(kStopBracketingPastes, sizeof kStopBracketingPastes)) return;
  tcflush(STDOUT_FILENO, TCOFLUSH);
  write_out(kStopBracketingPastes, sizeof kStopBracketingPastes);
}

// The break key: the program ends at once, successfully, with the screen as
// it stands. Where the console waits, it ends the program itself, from its
// own flow, woken by this; so it does on the way out, whose waits the key
// cuts short. Anywhere else (a record being written) the end comes here.
void on_break(int) {
  if (g_leaving || (g_break_watched && g_screen_events[1] >= 0)) {
    const int saved_errno = errno;
    g_break_pending = 1;
    wake_screen_events();
    errno = saved_errno;
    return;
  }
  leave();
  _exit(say_parting_words(0));
}

// Ctrl-Z: the shell gets its terminal back as it was, and on "fg" the
// program takes single keys again and goes on writing where it stood, in the
// colour it was writing in. The cursor is saved in the terminal (DECSC)
// because the shell moves it meanwhile: what is written before the console
// notices the resume and draws the whole screen again lands where it belongs.
// Continued in the background ("bg"), the terminal is the shell's: the
// cursor and the colour are left as the shell has them, and the mode too
// (reenter_single_key_mode looks for itself), until a later "fg" continues
// the program again and the console draws the whole screen, cursor and
// colour included.
void on_suspend(int signal_number) {
  const int saved_errno = errno;
  if (g_output_is_terminal) write_out(kSaveCursor, sizeof kSaveCursor);
  restore();
  restore_signal_default_and_raise(signal_number);
  // Stopped here until continued.
  install(signal_number, on_suspend);
  reenter_single_key_mode();
  // Stopped while the program was giving the terminal back, it goes on
  // leaving: its colour put back now could come after its last reset, and
  // the shell's prompt would be written in it.
  if (g_output_is_terminal && !g_leaving && in_foreground(STDOUT_FILENO)) {
    write_out(kRestoreCursor, sizeof kRestoreCursor);
    write_resumed_settings();
  }
  errno = saved_errno;
}

// SIGCONT, however the program was stopped: single keys again, and the
// screen drawn again by the console once its wait notices.
void on_continue(int) {
  const int saved_errno = errno;
  reenter_single_key_mode();
  if (in_foreground(STDOUT_FILENO)) {
    g_resumed = true;
    wake_screen_events();
  }
  errno = saved_errno;
}

// A resize is noted only; the console waits for the size to settle.
void on_resize(int) {
  const int saved_errno = errno;
  g_resized = true;
  wake_screen_events();
  errno = saved_errno;
}

bool open_screen_events() {
  if (g_screen_events[0] >= 0) return true;
  return open_pipe(g_screen_events);
}

// Termination, hang-up and a closed output: the terminal is put back where
// it still exists, and the signal ends the process as it would have.
void on_fatal_signal(int signal_number) {
  leave();
  (void)say_parting_words(0);
  restore_signal_default_and_raise(signal_number);
}

// Whether the terminal on standard input is this process's controlling
// terminal, the one whose keys can signal it: not so under setsid, or when
// a terminal is handed over as a plain file.
bool input_is_controlling_terminal() {
  const pid_t session = getsid(0);
  return session >= 0 && tcgetsid(STDIN_FILENO) == session;
}

// The terminal's keys that cannot signal this program are made plain keys.
// An inherited ignore of SIGINT stays, against the signals that others send;
// only the key is taken out of the signal's way.
void choose_keys_without_signals() {
  const bool controlling = input_is_controlling_terminal();
  g_break_key_is_a_byte = is_ignored(SIGINT) || !controlling ? 1 : 0;
  g_suspend_key_is_a_byte = controlling ? 0 : 1;
}

// Whether standard input and output are one terminal.
bool one_terminal() {
  struct stat input {};
  struct stat output {};
  return g_input_is_terminal && g_output_is_terminal && fstat(STDIN_FILENO, &input) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev;
}

}  // namespace

bool enter() {
  g_output_is_terminal = isatty(STDOUT_FILENO) ? 1 : 0;
  g_input_is_terminal = isatty(STDIN_FILENO) ? 1 : 0;
  if (g_input_is_terminal) choose_keys_without_signals();
  // The handlers first: a Ctrl-C the moment after the mode is changed must
  // already find the way to put it back.
  install_unless_ignored(SIGINT, on_break);
  install_unless_ignored(SIGTSTP, on_suspend);
  // The signals that end the process by default and may reach it here,
  // faults included (the real-time and rarer ones keep their default): the
  // terminal is put back before the process goes.
  for (const int signal_number : {SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
    install_unless_ignored(signal_number, on_fatal_signal);
  }
  // Neither ends the program, so an ignore it was started with has nothing
  // to keep; after a stop the terminal must take single keys again.
  install(SIGCONT, on_continue);
  // Without its pipe the program still runs; it only never draws again,
  // and its break key ends it wherever it is.
  if (open_screen_events() && g_output_is_terminal) install(SIGWINCH, on_resize);
  if (g_input_is_terminal) {
    if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) return false;
    g_single_key_mode = single_key_mode(g_saved_mode);
    g_mode_changed = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_single_key_mode) != 0) {
      g_mode_changed = 0;
      return false;
    }
    g_may_bracket_pastes = one_terminal() ? 1 : 0;
    bracket_pastes();
  }
  return true;
}

void restore() {
  // A background job (kill %1 on "mceval &") would be stopped by SIGTTOU at
  // the tcsetattr, or with TOSTOP at the writes, and stay stopped instead of
  // ending. With SIGTTOU blocked the terminal lets both through.
  sigset_t hold_off;
  sigset_t previous;
  sigemptyset(&hold_off);
  sigaddset(&hold_off, SIGTTOU);
  sigprocmask(SIG_BLOCK, &hold_off, &previous);
  if (g_mode_changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  // The screen keeps what it shows; only later output (the shell's) is put
  // back into the normal rendition. In the background the colour is the
  // shell's, and the program left it as it found it when it was stopped.
  if (g_output_is_terminal && in_foreground(STDOUT_FILENO)) {
    stop_bracketing_pastes();
    write_normal_rendition();
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void begin_leaving() { g_leaving = 1; }

void leave() {
  g_leaving = 1;
  discard_unread_input();
  restore();
  write_line_for_the_shell();
  discard_unread_input();
}

void watch_for_break(bool watching) {
  g_break_watched = watching ? 1 : 0;
  // Noted just as the watch ended: it is taken here, as the handler would.
  if (!watching && g_break_pending && !g_leaving) {
    leave();
    _exit(say_parting_words(0));
  }
}

bool take_break() {
  if (!g_break_pending) return false;
  g_break_pending = 0;
  return true;
}

void bracket_pastes_again() { bracket_pastes(); }

void set_parting_words(std::string_view words, bool failure) {
  const int place = g_parting_words_in_use.load() == 0 ? 1 : 0;
  const std::size_t size = std::min(words.size(), kPartingWordsSize);
  std::memcpy(g_parting_words[place], words.data(), size);
  g_parting_words_size[place] = size;
  g_parting_words_fail[place] = failure;
  g_parting_words_in_use.store(place);
}

int say_parting_words(int status) {
  const int place = g_parting_words_in_use.load();
  if (place < 0) return status;
  if (!g_parting_words_said) {
    g_parting_words_said = 1;
    const char* words = g_parting_words[place];
    std::size_t left = g_parting_words_size[place];
    while (left > 0) {
      const ssize_t written = write(STDERR_FILENO, words, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      words += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  return g_parting_words_fail[place] ? console::kExitFailure : status;
}

void note_text_attribute(int code) { g_text_attribute = code; }

void note_screen_settings() { g_screen_settings = 1; }

bool in_foreground() { return in_foreground(STDIN_FILENO) && in_foreground(STDOUT_FILENO); }

bool output_in_foreground() { return !g_output_is_terminal || in_foreground(STDOUT_FILENO); }

void came_to_foreground() { reenter_single_key_mode(); }

void hang_up() {
  // Only the controlling terminal's hangup is sent to the process; another
  // terminal going away is just the end of its input.
  if (g_suspend_key_is_a_byte || is_ignored(SIGHUP)) return;
  (void)raise(SIGHUP);
}

int screen_events_fd() { return g_screen_events[0]; }

ScreenEvents take_screen_events() {
  char drained[64];
  while (read(g_screen_events[0], drained, sizeof drained) > 0) {
  }
  // Taken after emptying the pipe: a signal in between leaves a byte behind
  // for the next call, never a flag without one.
  ScreenEvents events;
  events.resized = g_resized.exchange(false);
  events.resumed = g_resumed.exchange(false);
  return events;
}

}  // namespace console::terminal_mode
