#include "pty_keeper.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "posix_util.h"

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

[[noreturn]] void exec_program(const KeeperPlan& p, int tty) {
  if (p.job_control) {
    // Become the foreground job before SIGTTOU returns to its default, as
    // shells do; the keeper does the same from its side, whichever is first.
    ::setpgid(0, 0);
    if (!p.background) ::tcsetpgrp(tty, ::getpid());
  } else {
    if (::setsid() < 0) child::fail(p.err_w);
    tty = ::open(p.slave_path, O_RDWR | O_NOCTTY);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) child::fail(p.err_w);
    tty = child::lift(tty);
  }
  child::reset_signals();
  child::no_core_dumps();
  if (::dup2(tty, 0) < 0 || ::dup2(tty, 1) < 0 || ::dup2(tty, 2) < 0) child::fail(p.err_w);
  ::close(tty);
  ::close(p.status_w);
  if (p.cwd && ::chdir(p.cwd) != 0) child::fail(p.err_w);
  ::execve(p.path, p.argv, p.envp);
  child::fail(p.err_w);
}

}  // namespace

void run_keeper(KeeperPlan p) {
  child::reset_signals();
  p.status_w = child::lift(p.status_w);
  p.err_w = child::lift(p.err_w);
  if (p.status_w < 0 || p.err_w < 0) ::_exit(127);
  // Drop the pty master above all: while any process holds it, closing it in
  // the test would not hang the terminal up.
  const int keep[] = {p.status_w, p.err_w};
  child::close_fds_except(keep, 2);
  // 0..2 too: with the test's stdin closed the master itself may sit at 0.
  for (int fd = 0; fd < 3; ++fd) ::close(fd);

  int tty = -1;
  if (p.job_control) {
    if (::setsid() < 0) child::fail(p.err_w);
    tty = ::open(p.slave_path, O_RDWR | O_NOCTTY);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) child::fail(p.err_w);
    tty = child::lift(tty);
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) set_handler(sig, SIG_IGN);
    block_hangup(SIG_BLOCK);  // until the job's pgid is known
    set_handler(SIGHUP, forward_hangup);
  }

  const pid_t pid = ::fork();
  if (pid < 0) child::fail(p.err_w);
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
