// Small POSIX building blocks shared by the pty and pipe runners.
// Internal to the harness; tests use pty_session.h / pipe_run.h instead.
#pragma once

#include <string>
#include <vector>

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

// Moves a new descriptor above 0..2, closing it on exec. CI may start the
// tests with stdin closed, and a child's dup2() onto 0..2 must never clobber
// one of the harness's own descriptors.
Fd above_stdio(int fd);

struct Pipe {
  Fd read;
  Fd write;
};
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

}  // namespace e2e::detail
