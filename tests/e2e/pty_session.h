// Drives a program on a pseudo-terminal the way a person at an 80 x 25
// console would: type keys, watch the screen, see how the program ends.
//
//   e2e::PtySession s({.path = exe, .env = {"LANG=C.UTF-8"}});
//   ASSERT_TRUE(s.wait_for_text("メニュー")) << s.dump();
//   s.send("2\r");
//
// Every wait is for a state (of the screen, the terminal or the process);
// its deadline is a hang guard that a passing run never reaches.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "launch.h"
#include "posix_util.h"
#include "tty_mode.h"
#include "vt_screen.h"

namespace e2e {

struct PtyOptions {
  // false: the program leads its own session, the pty its controlling
  //   terminal. ^C/^Z/^\ reach it as signals, but its process group is
  //   orphaned, so the kernel discards a default-action SIGTSTP: ^Z cannot
  //   stop it.
  // true: a stand-in shell leads the session and runs the program as the
  //   foreground job, as from an interactive shell: ^Z really stops a program
  //   that does not handle it (see wait_stopped/resume), and closing the
  //   terminal reaches the program as SIGHUP forwarded by that shell.
  bool job_control = false;
  // With job_control: the program starts as a background job ("prog &"), the
  //   stand-in shell keeping the terminal's foreground.
  bool background = false;
  // How fast the terminal takes the program's output, in bytes a second; 0
  //   for as fast as it can. A terminal emulator drawing what it is sent
  //   takes about a megabyte a second. Once the program has ended, what is
  //   left is read at once.
  std::size_t read_bytes_per_second = 0;
  // The encoding the terminal shows the program's output in ("EUC-JP",
  //   "SHIFT_JIS"), as a terminal set up for a legacy locale does; empty for
  //   UTF-8. raw_output() keeps the bytes as sent.
  std::string codeset{};
  // false: a terminal that brackets no paste, whatever the program asks.
  bool brackets_pastes = true;
};

class PtySession {
 public:
  using Predicate = std::function<bool(const PtySession&)>;

  // Starts the program; throws std::system_error if it cannot be executed.
  explicit PtySession(const Launch& launch, PtyOptions options = {});
  // Kills the program (and its process group) if still running, reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // --- input --------------------------------------------------------------
  // Bytes as typed: "2", "\r" (Enter), "１", "\x1b[A", "\x03" (^C), "\x1a" (^Z).
  // Throws std::runtime_error if the terminal takes none of them for the
  // timeout: a hang guard, not a pace, so a long paste that a busy machine
  // takes in slowly but steadily is not cut short.
  void send(std::string_view bytes, std::chrono::milliseconds timeout = kDefaultTimeout);
  // A paste the terminal hands over in these pieces, each `gap` after the
  // one before was taken (output is read meanwhile), bracketed where the
  // program asked for that and the terminal does it.
  struct Pasted {
    // The longest gap there was in fact: a busy machine can make one
    // longer, never shorter.
    std::chrono::steady_clock::duration longest_gap{};
    // What `before_the_last` said just before the last piece went out.
    bool held_before_the_last = false;
  };
  Pasted paste(const std::vector<std::string>& pieces, std::chrono::milliseconds gap,
               const Predicate& before_the_last = nullptr);
  // Whether the program has asked the terminal to bracket pastes and not
  // taken that back, as far as its output has been read.
  bool pastes_bracketed() const { return !screen_.paste_bracket(true).empty(); }

  // --- waiting for a state -------------------------------------------------
  // Reads output and follows the process until pred holds. Gives up early
  // once the program has ended and its last output has been read, since the
  // screen cannot change any more.
  bool wait_until(const Predicate& pred, std::chrono::milliseconds timeout = kDefaultTimeout);
  std::optional<Pos> wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits for the program to end, reading its output meanwhile (a program
  // blocked on a full terminal would otherwise never finish).
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kDefaultTimeout);
  // The signal that stopped the program, once it is stopped.
  std::optional<int> wait_stopped(std::chrono::milliseconds timeout = kDefaultTimeout);
  // Whether it is stopped as seen so far, without waiting (for predicates).
  bool is_stopped() const { return stopped_.has_value(); }
  // How many times it has stopped so far: a stop that comes soon after a
  // resume is counted even when the two are seen together.
  int stops() const { return stops_; }

  // --- screen (see VtScreen) ----------------------------------------------
  const VtScreen& screen() const { return screen_; }
  std::string row_text(int row) const { return screen_.row_text(row); }
  Cell cell(int row, int col) const { return screen_.cell(row, col); }
  Pos cursor() const { return screen_.cursor(); }
  int bell_count() const { return screen_.bell_count(); }
  std::optional<Pos> find_text(std::string_view utf8) const { return screen_.find_text(utf8); }
  std::string dump() const { return screen_.dump(); }
  // Every byte that reached the terminal, after the line discipline's output
  // processing (with ONLCR on, the program's "\n" shows up here as "\r\n").
  const std::string& raw_output() const { return raw_; }
  // The terminal stops reading: its output queue is filled to the brim, so
  // the program's next write finds no room, and nothing is read until the
  // program has ended.
  void stall_output();

  // --- terminal -----------------------------------------------------------
  // Settings as they were before the program started.
  const TtyMode& initial_stty() const { return initial_; }
  // Settings now; throws std::logic_error after close_master().
  TtyMode stty_settings() const;
  // Bytes typed that nobody has read yet: what the terminal holds for the
  // program (or, once it has ended, for whoever reads the terminal next).
  std::size_t unread_input() const;
  // New window size; the program gets SIGWINCH.
  void resize(int rows, int cols);
  // The terminal goes away (window closed, line dropped): the program is
  // hung up. Output not yet read is read first; the screen is frozen after.
  void close_master();

  // --- process ------------------------------------------------------------
  pid_t pid() const { return program_; }
  // Continues a stopped program, like a shell's `fg`.
  void resume();
  // Signals the program itself (not its process group); after its end, nothing.
  void kill(int sig);
  // What the user does at the shell while the program is stopped: the
  // shell's own output (its job notice, its prompt, the echo of a command),
  // and `stty` settings.
  void shell_writes(std::string_view bytes);
  void shell_stty(const TtyMode& mode);

 private:
  void poll_once(std::chrono::steady_clock::time_point deadline);
  bool reads_output() const;
  void drain_output();
  void read_statuses();
  void flush_pending();
  // How much output may be read now, at the terminal's pace.
  std::size_t read_allowance() const;
  void show(std::string_view bytes);
  void on_status(int status);
  void reap_keeper();
  int slave_fd() const;

  VtScreen screen_;
  detail::Fd master_;
  detail::Fd slave_;   // keeps the pty's settings readable after the program ends
  detail::Fd status_;  // wait statuses of the program, relayed by the keeper
  pid_t keeper_ = -1;  // our direct child; it forks and reaps the program
  pid_t program_ = -1;
  TtyMode initial_;
  std::string raw_;
  std::string pending_input_;
  std::string status_buf_;
  std::optional<ExitStatus> exit_;
  std::optional<int> stopped_;
  int stops_ = 0;
  bool output_stalled_ = false;
  std::size_t read_bytes_per_second_ = 0;
  bool brackets_pastes_ = true;
  std::chrono::steady_clock::time_point started_;
  std::size_t read_so_far_ = 0;
  void* to_utf8_ = nullptr;  // an iconv_t from the terminal's codeset, if not UTF-8
  std::string undecoded_;    // the start of a character whose rest is still to come
};

}  // namespace e2e
