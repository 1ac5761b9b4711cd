/*
 * Closes descriptors and writes byte strings out whole, reporting failure through returned errno
 * values; write_all saves errno around write_bytes, which has wait_for_room go before each write
 * when patience_ms is not negative.
 */
#include "console/terminal/descriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace console {

int Descriptor::close() noexcept {
  // A moved-from or already closed owner holds -1, so the destructor can follow an explicit
  // close().
  if (fd_ < 0) return 0;
  const int saved = errno;
  // EINPROGRESS: closed, the rest of the work going on without us.
  const int result = ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR || errno == EINPROGRESS ? 0 : errno;
  errno = saved;
  return result;
}

namespace {

// 0 once fd takes bytes, or why it did not within patience_ms.
int wait_for_room(int fd, int patience_ms) noexcept {
  pollfd ready{fd, POLLOUT, 0};
  const int got = poll(&ready, 1, patience_ms);
  if (got < 0) return errno;
  if (got == 0) return ETIMEDOUT;
  // POLLERR, POLLHUP or POLLNVAL can end the wait without POLLOUT; that becomes EPIPE.
  return (ready.revents & POLLOUT) == 0 ? EPIPE : 0;
}

int write_bytes(int fd, std::string_view bytes, int patience_ms) noexcept {
  while (!bytes.empty()) {
    if (patience_ms >= 0) {
      if (const int error = wait_for_room(fd, patience_ms); error != 0) return error;
    }
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    // After a short write the rest goes round again: 4 of 10 bytes taken leave 6, with patience_ms
    // starting afresh.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes, int patience_ms) noexcept {
  const int saved = errno;
  const int result = write_bytes(fd, bytes, patience_ms);
  errno = saved;
  return result;
}

}  // namespace console
