// Small POSIX building blocks shared by the pty and pipe runners.
// Internal to the harness; tests use pty_session.h / pipe_run.h instead.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e::detail {

[[noreturn]] void throw_errno(const std::string& what);

// Owns one file descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};
// Both ends close-on-exec, so no other child started by the test inherits them.
Pipe make_pipe();

void set_nonblocking(int fd);

// argv/envp arrays built before fork(): the child may not allocate.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> items);
  char* const* data() { return ptrs_.data(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> ptrs_;
};

// While alive, a write to a pipe whose reader is gone fails with EPIPE
// instead of killing the test process with SIGPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_mask_{};
  bool was_pending_ = false;
};

// Helpers for the stretch between fork() and exec(). Only async-signal-safe
// calls inside: the test process may have threads.
namespace child {

// Give the program what a login shell would: default handlers, nothing
// blocked. A test runner started under nohup or with SIGPIPE ignored would
// otherwise pass those settings on and hide faults.
void reset_signals();

// Core files from deliberately crashed children would litter the build tree.
void no_core_dumps();

// Moves fd above 2 so dup2() onto 0..2 cannot clobber it (CI may start us
// with stdin closed, so our own descriptors can sit at 0..2).
int lift(int fd);

// Closes every descriptor >= 3 except those in keep. Needed where the child
// does not exec (close-on-exec would not help) and as a belt for the rest.
void close_fds_except(const int* keep, int count);

// Reports errno to the parent through err_fd and exits with 127.
[[noreturn]] void fail(int err_fd);

}  // namespace child
}  // namespace e2e::detail
