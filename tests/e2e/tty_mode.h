// Terminal line settings as a value, so a test can prove a program put the
// terminal back the way it found it.
#pragma once

#include <ostream>
#include <string>

#include <termios.h>

namespace e2e {

class TtyMode {
 public:
  TtyMode() = default;
  explicit TtyMode(const termios& t) : t_(t) {}
  // Reads the settings of the terminal open on fd; throws std::system_error.
  static TtyMode of_fd(int fd);

  // Flags, control characters and speeds; nothing else in termios matters.
  bool operator==(const TtyMode& other) const;

  // The same text `stty -g` prints for these settings (and accepts back),
  // so a failure message can be pasted into a shell.
  std::string stty_g() const;

  bool canonical() const { return (t_.c_lflag & ICANON) != 0; }
  const termios& raw() const { return t_; }

 private:
  termios t_{};
};

std::ostream& operator<<(std::ostream& os, const TtyMode& mode);

}  // namespace e2e
