/*
 * Reads a terminal's settings into a value, compares two such values field by field, and writes
 * one as colon-separated hex, which is also what the stream operator prints.
 */
#include "tty_mode.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace e2e {

TtyMode TtyMode::of_fd(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
  return TtyMode(t);
}

bool TtyMode::operator==(const TtyMode& other) const {
  const termios& a = t_;
  const termios& b = other.t_;
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
    return false;
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  // The speeds are read through the accessors because where termios keeps them depends on the
  // platform.
  return cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string TtyMode::stty_g() const {
  // Four 64-bit values need at most 64 digits, three colons and the terminator, 68 bytes in all.
  char buf[80];
  (void)std::snprintf(buf, sizeof buf, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(t_.c_iflag),
                      static_cast<unsigned long>(t_.c_oflag), static_cast<unsigned long>(t_.c_cflag),
                      static_cast<unsigned long>(t_.c_lflag));
  std::string out = buf;
  for (int i = 0; i < NCCS; ++i) {
    (void)std::snprintf(buf, sizeof buf, ":%x", static_cast<unsigned>(t_.c_cc[i]));
    out += buf;
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const TtyMode& mode) { return os << mode.stty_g(); }

}  // namespace e2e
