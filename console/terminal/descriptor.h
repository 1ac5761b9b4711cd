// A file descriptor and its one owner, and the one way bytes are written
// out whole: the record file, the summary and the terminal share them.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace console {

// Owns a descriptor: closes it once, when its owner ends or is given
// another, or at close(). Moved, it goes with its new owner; never copied.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() { (void)close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      (void)close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const noexcept { return fd_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  // Closes it now: 0, or the errno value close gave. Never called twice on
  // one number: a close that a signal interrupted (EINTR) has let the
  // descriptor go on Linux and may have elsewhere, and a second one could
  // close another's, just opened with the same number; it counts as done.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all of bytes to fd: 0 once all of it went, or the errno value why
// not, after as much as would go; a write that takes nothing and says no
// error is taken as a full disk (ENOSPC). Where patience_ms is not
// negative, fd is waited on (poll) before each write, at most that long,
// and ETIMEDOUT says it took nothing in time: output that must never hang.
// Async-signal-safe: only poll and write, nothing allocated, and errno is
// left as it was found.
int write_all(int fd, std::string_view bytes, int patience_ms = -1) noexcept;

}  // namespace console
