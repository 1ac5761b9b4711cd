// What the kernel shows of a process, for waits on states the screen does
// not show: a job the shell started, a program that has taken a signal.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace e2e {

// A process's state as the kernel shows it: 'T' stopped, 'S' waiting, '?'
// when it is gone.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// How many times the process has gone to sleep of its own accord (a wait,
// a stop), or -1 when it is gone. A process that has slept again since some
// moment has done all it does on waking before its next wait.
inline long voluntary_switches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  }
  return -1;
}

// Whether the signal waits to be delivered to the process, sent to it alone
// or to its whole group.
inline bool signal_pending(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::uint64_t bit = std::uint64_t{1} << (signal_number - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

// The process has taken the signal and done what it does on it: it is
// waiting again.
inline bool waiting_with_signal_taken(pid_t pid, int signal_number) {
  return !signal_pending(pid, signal_number) && process_state(pid) == 'S';
}

}  // namespace e2e
