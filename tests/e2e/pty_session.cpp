#include "pty_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pty_keeper.h"

namespace e2e {
namespace {

using detail::throw_errno;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRows = 25;
constexpr int kCols = 80;

// How often a wait looks again although nothing arrived: the terminal's
// settings change without a byte of output.
constexpr milliseconds kRecheck{20};

int poll_ms(Clock::time_point deadline, milliseconds most) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds{0}, most).count());
}

// Reads up to n bytes, stopping at EOF or the deadline. Returns bytes read.
std::size_t read_until(int fd, void* buf, std::size_t n, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < n && Clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, poll_ms(deadline, kDefaultTimeout)) <= 0) continue;
    const ssize_t r = ::read(fd, static_cast<char*>(buf) + got, n - got);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// kill() with 0 or -1 would hit the whole process group or every process we
// may signal; never let a stale or unset pid get there.
void signal_pid(pid_t pid, int sig) {
  if (pid > 1) ::kill(pid, sig);
}
void signal_group(pid_t pgid, int sig) {
  if (pgid > 1) ::kill(-pgid, sig);
}

}  // namespace

PtySession::PtySession(const Launch& launch, PtyOptions options)
    : screen_(kRows, kCols),
      read_bytes_per_second_(options.read_bytes_per_second),
      brackets_pastes_(options.brackets_pastes),
      started_(Clock::now()) {
  if (!options.codeset.empty()) {
    const iconv_t converter = ::iconv_open("UTF-8", options.codeset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) throw_errno("iconv_open " + options.codeset);
    to_utf8_ = converter;
  }
  detail::CStrings argv(build_argv(launch));
  detail::CStrings envp(build_environment(launch));

  master_ = detail::above_stdio(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  detail::set_nonblocking(master_.get());
  if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) throw_errno("grantpt/unlockpt");
  char slave_path[128];
  if (::ptsname_r(master_.get(), slave_path, sizeof slave_path) != 0) throw_errno("ptsname_r");
  // O_NOCTTY: the pty must never become the test runner's own terminal.
  slave_ = detail::above_stdio(::open(slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC));

  // Terminal emulators in a UTF-8 locale set IUTF8 so that erasing in
  // canonical mode removes a whole multibyte character.
  termios t{};
  if (::tcgetattr(slave_.get(), &t) != 0) throw_errno("tcgetattr");
  t.c_iflag |= IUTF8;
  if (::tcsetattr(slave_.get(), TCSANOW, &t) != 0) throw_errno("tcsetattr");
  initial_ = TtyMode::of_fd(slave_.get());
  resize(kRows, kCols);

  detail::Pipe status = detail::make_pipe();
  detail::set_nonblocking(status.read.get());
  detail::Pipe err = detail::make_pipe();
  // Nothing below may throw once the keeper runs, until the program is
  // known: the destructor would not be there to reap it.
  const detail::KeeperPlan plan{launch.path.c_str(), argv.data(),        envp.data(),        slave_path,
                                options.job_control, options.background, status.write.get(), err.write.get()};
  keeper_ = ::fork();
  if (keeper_ < 0) throw_errno("fork");
  if (keeper_ == 0) detail::run_keeper(plan);

  status.write.reset();
  err.write.reset();
  status_ = std::move(status.read);

  // The error pipe reaches EOF once the program has exec'd; a failed start
  // sends errno instead.
  const auto deadline = Clock::now() + kDefaultTimeout;
  int exec_errno = 0;
  const bool failed = read_until(err.read.get(), &exec_errno, sizeof exec_errno, deadline) > 0;
  const bool have_pid = !failed && read_until(status_.get(), &program_, sizeof program_, deadline) == sizeof program_;
  if (failed || !have_pid) {
    master_.reset();
    slave_.reset();
    status_.reset();
    if (!failed) signal_pid(keeper_, SIGKILL);
    while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (failed) throw std::system_error(exec_errno, std::generic_category(), "cannot start " + launch.path);
    throw std::runtime_error("pty session: program did not start: " + launch.path);
  }
}

PtySession::~PtySession() {
  try {
    read_statuses();
  } catch (...) {
  }
  if (!exit_) {
    signal_pid(program_, SIGKILL);
    signal_group(program_, SIGKILL);  // and whatever it started in its group
  }
  master_.reset();
  slave_.reset();
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (status_.valid() && Clock::now() < deadline) {
    pollfd pfd{status_.get(), POLLIN, 0};
    ::poll(&pfd, 1, poll_ms(deadline, kDefaultTimeout));
    try {
      read_statuses();
    } catch (...) {
      break;
    }
  }
  if (status_.valid()) {
    signal_pid(keeper_, SIGKILL);
    status_.reset();
  }
  if (keeper_ > 0) {
    while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (to_utf8_ != nullptr) ::iconv_close(static_cast<iconv_t>(to_utf8_));
}

void PtySession::send(std::string_view bytes, milliseconds timeout) {
  if (!master_.valid()) throw std::logic_error("send after close_master");
  pending_input_.append(bytes);
  auto deadline = Clock::now() + timeout;
  flush_pending();
  while (!pending_input_.empty()) {
    if (Clock::now() >= deadline) throw std::runtime_error("send: terminal took no input within the timeout");
    const std::size_t left = pending_input_.size();
    // Keep reading while we wait: the program may be blocked writing to us.
    poll_once(deadline);
    if (pending_input_.size() < left) deadline = Clock::now() + timeout;
  }
}

PtySession::Pasted PtySession::paste(const std::vector<std::string>& pieces, milliseconds gap,
                                     const Predicate& before_the_last) {
  const std::string start = brackets_pastes_ ? screen_.paste_bracket(true) : "";
  const std::string end = brackets_pastes_ ? screen_.paste_bracket(false) : "";
  Pasted pasted;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string piece = pieces[i];
    if (i == 0) piece.insert(0, start);
    if (i + 1 == pieces.size()) piece += end;
    if (i > 0) {
      const Clock::time_point taken = Clock::now();
      while (Clock::now() < taken + gap) poll_once(taken + gap);
      pasted.longest_gap = std::max(pasted.longest_gap, Clock::now() - taken);
    }
    if (i + 1 == pieces.size() && before_the_last) pasted.held_before_the_last = before_the_last(*this);
    send(piece);
  }
  return pasted;
}

bool PtySession::wait_until(const Predicate& pred, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (pred(*this)) return true;
    if (exit_) {
      drain_output();
      return pred(*this);
    }
    if (Clock::now() >= deadline) return false;
    poll_once(deadline);
  }
}

std::optional<Pos> PtySession::wait_for_text(std::string_view utf8, milliseconds timeout) {
  if (!wait_until([&](const PtySession& s) { return s.find_text(utf8).has_value(); }, timeout)) return std::nullopt;
  return find_text(utf8);
}

std::optional<ExitStatus> PtySession::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exit_ && Clock::now() < deadline) poll_once(deadline);
  // Whatever the program wrote before it ended can be read now.
  if (exit_) drain_output();
  return exit_;
}

std::optional<int> PtySession::wait_stopped(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!stopped_ && !exit_ && Clock::now() < deadline) poll_once(deadline);
  // Everything written before the stop is on the screen now.
  drain_output();
  return stopped_;
}

int PtySession::slave_fd() const {
  if (!slave_.valid()) throw std::logic_error("the terminal is closed");
  return slave_.get();
}

TtyMode PtySession::stty_settings() const { return TtyMode::of_fd(slave_fd()); }

std::size_t PtySession::unread_input() const {
  int count = 0;
  if (::ioctl(slave_fd(), FIONREAD, &count) != 0) throw_errno("FIONREAD");
  return static_cast<std::size_t>(count);
}

void PtySession::resize(int rows, int cols) {
  screen_.resize(rows, cols);
  if (!master_.valid()) return;
  winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  if (::ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) throw_errno("TIOCSWINSZ");
}

void PtySession::close_master() {
  if (!master_.valid()) return;
  drain_output();
  // Our slave descriptor does not prevent the hangup: the kernel hangs the
  // slave side up when the last master reference goes. Close it as well so
  // nothing of the terminal stays open in the test.
  master_.reset();
  slave_.reset();
  pending_input_.clear();
}

void PtySession::stall_output() {
  if (!slave_.valid()) throw std::logic_error("stall_output after close_master");
  drain_output();
  output_stalled_ = true;
  // Written on the program's side of the terminal, the filler queues up
  // exactly as the program's own output would. The kernel moves the queue
  // on into the master's line discipline in the background, making room
  // again, and no writer is woken for that room: so the queue is filled
  // once more after that line discipline holds all it can (a raw n_tty
  // takes N_TTY_BUF_SIZE - 1 bytes), and from then on nothing moves.
  constexpr int kLineDisciplineHolds = 4095;
  detail::set_nonblocking(slave_.get());
  const std::string filler(4096, '.');
  const auto deadline = Clock::now() + kDefaultTimeout;
  for (bool line_discipline_full = false;;) {
    ssize_t w;
    while ((w = ::write(slave_.get(), filler.data(), filler.size())) > 0 || (w < 0 && errno == EINTR)) {
    }
    if (w < 0 && errno != EAGAIN) throw_errno("write to the terminal's output");
    if (line_discipline_full) return;
    int held = 0;
    if (::ioctl(master_.get(), FIONREAD, &held) != 0) throw_errno("FIONREAD");
    line_discipline_full = held >= kLineDisciplineHolds;
    if (Clock::now() >= deadline) throw std::runtime_error("stall_output: the terminal's queue never filled");
    if (!line_discipline_full) ::usleep(1000);
  }
}

void PtySession::resume() {
  read_statuses();
  if (exit_) return;
  signal_group(program_, SIGCONT);
  signal_pid(program_, SIGCONT);
}

void PtySession::kill(int sig) {
  read_statuses();
  if (exit_) return;  // its pid may already belong to someone else
  if (program_ <= 1 || ::kill(program_, sig) != 0) throw_errno("kill");
}

void PtySession::shell_writes(std::string_view bytes) {
  const int fd = slave_fd();
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) throw_errno("write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void PtySession::shell_stty(const TtyMode& mode) {
  if (::tcsetattr(slave_fd(), TCSANOW, &mode.raw()) != 0) throw_errno("tcsetattr");
}

void PtySession::poll_once(Clock::time_point deadline) {
  pollfd fds[2];
  nfds_t n = 0;
  int mi = -1, si = -1;
  // A terminal at its pace looks again as soon as it may read more.
  // Input is still typed into a terminal that has stopped reading output.
  const bool may_read = reads_output() && read_allowance() > 0;
  const short wanted = static_cast<short>((may_read ? POLLIN : 0) | (pending_input_.empty() ? 0 : POLLOUT));
  if (master_.valid() && wanted != 0) {
    mi = static_cast<int>(n);
    fds[n++] = pollfd{master_.get(), wanted, 0};
  }
  if (status_.valid()) {
    si = static_cast<int>(n);
    fds[n++] = pollfd{status_.get(), POLLIN, 0};
  }
  const milliseconds most = read_bytes_per_second_ > 0 ? milliseconds{1} : kRecheck;
  if (::poll(fds, n, poll_ms(deadline, most)) < 0) {
    if (errno == EINTR) return;
    throw_errno("poll");
  }
  if (mi >= 0 && (fds[mi].revents & (POLLIN | POLLHUP | POLLERR)) && may_read) drain_output();
  if (mi >= 0 && (fds[mi].revents & POLLOUT)) flush_pending();
  if (si >= 0 && fds[si].revents) read_statuses();
}

bool PtySession::reads_output() const { return master_.valid() && (!output_stalled_ || exit_.has_value()); }

void PtySession::drain_output() {
  if (!reads_output()) return;
  // A non-blocking read only reports "nothing" after the kernel has moved
  // all queued pty data across, so reading to EAGAIN after the program's end
  // loses none of its last output.
  char buf[65536];
  for (;;) {
    const std::size_t allowed = std::min(read_allowance(), sizeof buf);
    if (allowed == 0) break;
    const ssize_t r = ::read(master_.get(), buf, allowed);
    if (r > 0) {
      raw_.append(buf, static_cast<std::size_t>(r));
      read_so_far_ += static_cast<std::size_t>(r);
      show(std::string_view(buf, static_cast<std::size_t>(r)));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // EAGAIN: empty for now; EIO: the slave side is gone
  }
  flush_pending();
}

std::size_t PtySession::read_allowance() const {
  if (read_bytes_per_second_ == 0 || exit_) return SIZE_MAX;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const double earned = seconds * static_cast<double>(read_bytes_per_second_);
  return earned > static_cast<double>(read_so_far_) ? static_cast<std::size_t>(earned) - read_so_far_ : 0;
}

namespace {

// A terminal set up for a Japanese legacy locale shows every character of
// two bytes two columns wide. The converter gives the minus sign of JIS
// (EUC-JP A1DD, Shift_JIS 817C) as U+2212, which libvterm counts one column,
// so it is shown as the full-width minus, which it counts two: the one the
// screens' other characters of two bytes already come as.
std::string as_a_legacy_terminal_shows(std::string utf8) {
  static constexpr std::string_view kMinusSign = "\xe2\x88\x92";
  static constexpr std::string_view kFullWidthMinus = "\xef\xbc\x8d";
  for (std::size_t at = utf8.find(kMinusSign); at != std::string::npos; at = utf8.find(kMinusSign, at)) {
    utf8.replace(at, kMinusSign.size(), kFullWidthMinus);
  }
  return utf8;
}

}  // namespace

// A terminal of another encoding shows the characters its bytes stand for;
// a character split between two reads is shown once its rest has come.
void PtySession::show(std::string_view bytes) {
  if (to_utf8_ == nullptr) {
    screen_.feed(bytes);
    return;
  }
  undecoded_.append(bytes);
  std::string utf8;
  char out[4096];
  char* in = undecoded_.data();
  std::size_t in_left = undecoded_.size();
  while (in_left > 0) {
    char* to = out;
    std::size_t out_left = sizeof out;
    const std::size_t result = ::iconv(static_cast<iconv_t>(to_utf8_), &in, &in_left, &to, &out_left);
    utf8.append(out, sizeof out - out_left);
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) break;  // incomplete: kept for the next read
    utf8 += "\xef\xbf\xbd";      // a byte the codeset has no character for
    ++in;
    --in_left;
  }
  undecoded_.erase(0, undecoded_.size() - in_left);
  screen_.feed(as_a_legacy_terminal_shows(utf8));
}

void PtySession::flush_pending() {
  while (master_.valid() && !pending_input_.empty()) {
    const ssize_t w = ::write(master_.get(), pending_input_.data(), pending_input_.size());
    if (w > 0) {
      pending_input_.erase(0, static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) return;
    throw_errno("write to pty");
  }
}

void PtySession::read_statuses() {
  while (status_.valid()) {
    char buf[256];
    const ssize_t r = ::read(status_.get(), buf, sizeof buf);
    if (r > 0) {
      status_buf_.append(buf, static_cast<std::size_t>(r));
      while (status_buf_.size() >= sizeof(int)) {
        int st = 0;
        status_buf_.copy(reinterpret_cast<char*>(&st), sizeof st);
        status_buf_.erase(0, sizeof st);
        on_status(st);
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return;
    // EOF: the keeper has gone, after relaying the program's end.
    status_.reset();
    reap_keeper();
  }
}

void PtySession::on_status(int status) {
  if (WIFSTOPPED(status)) {
    stopped_ = WSTOPSIG(status);
    ++stops_;
  } else if (WIFCONTINUED(status)) {
    stopped_.reset();
  } else {
    exit_ = ExitStatus::from_wait_status(status);
    stopped_.reset();
  }
}

void PtySession::reap_keeper() {
  if (keeper_ <= 0) return;
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(keeper_, &status, 0)) < 0 && errno == EINTR) {
  }
  keeper_ = -1;
  // Only if the keeper itself was killed is the program's end unknown.
  if (!exit_ && r > 0) exit_ = ExitStatus::from_wait_status(status);
}

}  // namespace e2e
