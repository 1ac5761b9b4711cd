#include "pty_keeper.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e::detail {
namespace {

// The keeper's job's process group, for the SIGHUP handler. Only the forked
// keeper ever sets it; the test process leaves it 0.
volatile sig_atomic_t g_job_pgid = 0;

// A shell that loses its terminal passes the hangup on to its jobs; the
// kernel itself only signals the session leader.
void forward_hangup(int) {
  const pid_t pgid = g_job_pgid;
  if (pgid > 0) {
    ::kill(-pgid, SIGHUP);
    ::kill(-pgid, SIGCONT);
  }
}

// Reports errno to the parent through err_fd and exits with 127.
[[noreturn]] void fail(int err_fd) {
  const int err = errno;
  const ssize_t ignored = ::write(err_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Give the program what a login shell would: default handlers, nothing
// blocked. A test runner started under nohup or with SIGPIPE ignored would
// otherwise pass those settings on and hide faults.
void reset_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);  // EINVAL for libc's own is fine
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every descriptor but the two, 0..2 included: above all the pty masters,
// for while any process holds one, closing it in the test would not hang
// its terminal up. Both kept ones are above 2 (see above_stdio).
void close_all_but(int a, int b) {
  const unsigned low = static_cast<unsigned>(a < b ? a : b);
  const unsigned high = static_cast<unsigned>(a < b ? b : a);
  ::close_range(0, low - 1, 0);
  if (high > low + 1) ::close_range(low + 1, high - 1, 0);
  ::close_range(high + 1, ~0U, 0);
}

// The terminal as the program's standard input, output and error.
void take_as_stdio(int tty, int err_w) {
  if (::dup2(tty, 0) < 0 || ::dup2(tty, 1) < 0 || ::dup2(tty, 2) < 0) fail(err_w);
  if (tty > 2) ::close(tty);
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

void block_hangup(int how) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  ::sigprocmask(how, &set, nullptr);
}

// A session of its own, led by the caller, with the pty as its terminal.
int open_controlling_terminal(const KeeperPlan& p) {
  if (::setsid() < 0) fail(p.err_w);
  const int tty = ::open(p.slave_path, O_RDWR | O_NOCTTY);
  if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) fail(p.err_w);
  return tty;
}

[[noreturn]] void exec_program(const KeeperPlan& p, int tty) {
  if (p.job_control) {
    // Become the foreground job before SIGTTOU returns to its default, as
    // shells do; the keeper does the same from its side, whichever is first.
    ::setpgid(0, 0);
    if (!p.background) ::tcsetpgrp(tty, ::getpid());
  } else {
    tty = open_controlling_terminal(p);
  }
  reset_signals();
  // Core files from deliberately crashed programs would litter the build tree.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  take_as_stdio(tty, p.err_w);
  ::close(p.status_w);
  ::execve(p.path, p.argv, p.envp);
  fail(p.err_w);
}

}  // namespace

void run_keeper(KeeperPlan p) {
  reset_signals();
  close_all_but(p.status_w, p.err_w);

  int tty = -1;
  if (p.job_control) {
    tty = open_controlling_terminal(p);
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) set_handler(sig, SIG_IGN);
    block_hangup(SIG_BLOCK);  // until the job's pgid is known
    set_handler(SIGHUP, forward_hangup);
  }

  const pid_t pid = ::fork();
  if (pid < 0) fail(p.err_w);
  if (pid == 0) exec_program(p, tty);

  if (p.job_control) {
    ::setpgid(pid, pid);
    if (!p.background) ::tcsetpgrp(tty, pid);
    g_job_pgid = pid;
    ::close(tty);
    block_hangup(SIG_UNBLOCK);
  }
  ::close(p.err_w);
  if (::write(p.status_w, &pid, sizeof pid) != sizeof pid) ::_exit(1);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED | WCONTINUED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    if (::write(p.status_w, &status, sizeof status) != sizeof status) ::_exit(1);
    if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(0);
  }
}

}  // namespace e2e::detail
