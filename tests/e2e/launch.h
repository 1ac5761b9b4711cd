// What to start, and how it ended. Shared by PtySession and run_with_pipes.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// Hang guard used when a test gives no deadline of its own. Generous on
// purpose: it only stops a broken run from hanging CI on a busy machine; a
// passing run never comes near it, and speed is never judged by it.
inline constexpr std::chrono::milliseconds kDefaultTimeout{30000};

// Every member has an initializer so that designated initializers such as
// {.path = exe, .env = {...}} stay free of -Wmissing-field-initializers.
struct Launch {
  std::string path{};               // executable; no PATH lookup
  std::vector<std::string> args{};  // argv[1..]
  // "NAME=value", over a small fixed environment (PATH, HOME, TERM), so the
  // runner's own LANG/LC_* cannot leak in and make results machine-dependent.
  std::vector<std::string> env{};
};

// The environment and argv[0..] a child started from `launch` receives.
std::vector<std::string> build_environment(const Launch& launch);
std::vector<std::string> build_argv(const Launch& launch);

struct ExitStatus {
  enum class Kind { exited, signaled };
  Kind kind = Kind::exited;
  int value = 0;  // exit code, or the signal that killed the process

  static ExitStatus code(int c) { return {Kind::exited, c}; }
  static ExitStatus signal(int s) { return {Kind::signaled, s}; }
  static ExitStatus from_wait_status(int status);

  bool signaled() const { return kind == Kind::signaled; }
  bool operator==(const ExitStatus&) const = default;
};

// "exit code 3", "signal 1 (Hangup)"
std::ostream& operator<<(std::ostream& os, const ExitStatus& status);

}  // namespace e2e
