// Runs a program with pipes instead of a terminal, for checking what it does
// when it is not talking to a person: redirected input, piped or broken output.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "launch.h"

namespace e2e {

enum class StdoutMode {
  capture,      // a pipe the harness reads to the end
  broken_pipe,  // a pipe whose reader is already gone: writes fail with EPIPE/SIGPIPE
  closed,       // descriptor 1 not open at all: writes fail with EBADF
};

// What becomes of stdin once `input` is written.
enum class InputEnd {
  closed,     // end of file
  kept_open,  // held open until the program ends, as a pipe from a program that is still running
};

struct PipeResult {
  std::string out;  // stdout (empty unless StdoutMode::capture)
  std::string err;  // stderr, always captured
  ExitStatus status;
  bool timed_out = false;  // killed by the harness after the timeout
};

// Feeds `input` to stdin, then closes it (end of file) unless told to keep
// it open, and waits for the end. The child runs in a session of its own without a controlling
// terminal, so even /dev/tty is out of its reach. After the timeout (a hang
// guard: a run with a great deal to do, pauses included, is given more) the
// child's process group gets SIGKILL. Throws std::system_error if the
// program cannot be executed.
PipeResult run_with_pipes(const Launch& launch, std::string_view input, StdoutMode stdout_mode = StdoutMode::capture,
                          InputEnd input_end = InputEnd::closed, std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace e2e
