/*
 * Gives descriptors a single owner, keeps new ones clear of 0..2, and turns failed calls into
 * std::system_error carrying errno.
 */
#include "posix_util.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace e2e::detail {

void throw_errno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Fd above_stdio(int fd) {
  if (fd < 0) throw_errno("open");
  // Owned first, so the low descriptor is closed whether the duplication succeeds or throws; 0
  // comes back as 3 or higher.
  Fd owned(fd);
  if (fd > 2) return owned;
  Fd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!moved.valid()) throw_errno("fcntl F_DUPFD_CLOEXEC");
  return moved;
}

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno("pipe2");
  return Pipe{above_stdio(fds[0]), above_stdio(fds[1])};
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw_errno("fcntl O_NONBLOCK");
}

CStrings::CStrings(std::vector<std::string> items) : items_(std::move(items)) {
  // Pointers are taken once the strings are in items_: moving a short string afterwards would
  // leave its pointer dangling.
  for (auto& s : items_) ptrs_.push_back(s.data());
  ptrs_.push_back(nullptr);
}

}  // namespace e2e::detail
