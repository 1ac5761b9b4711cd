// The two calls the console needs that not every POSIX system has: a wait
// with a timeout finer than milliseconds (ppoll) and a pipe made with its
// flags in one step (pipe2). Where a system lacks one (macOS lacks both) a
// fallback of plain POSIX calls stands in, picked when the program is built.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

namespace console {

// Waits until one of the descriptors is ready, a signal comes, or the
// deadline passes (none: no limit); returns what poll returns. It never
// returns 0 before the deadline, so a caller that waits again until the
// deadline has passed never spins.
int poll_until(pollfd* descriptors, nfds_t count, std::optional<std::chrono::steady_clock::time_point> deadline);

// A pipe whose two ends are non-blocking and closed on exec; false, with
// nothing left open, when it cannot be made.
bool open_pipe(int (&ends)[2]);

}  // namespace console
