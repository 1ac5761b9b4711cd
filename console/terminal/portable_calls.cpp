/*
 * Turns a deadline on the steady clock into the relative timeout that ppoll or poll takes, and
 * makes a pipe with both its flags set. Each helper is compiled only with the branch that calls
 * it.
 */
#include "console/terminal/portable_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

#if MCEVAL_HAVE_PPOLL

timespec to_timespec(Clock::duration duration) {
  // The cast cuts toward zero: 2.5 s gives 2 and a rest of 500,000,000 ns, always under a second.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(rest.count())};
}

#else

// Rounded up: a timeout rounded down to 0 would come back before the
// deadline, again and again, until it passed.
int to_milliseconds(Clock::duration duration) {
  constexpr long long kLongest = 1'000'000'000;  // poll takes an int; a wait this long is woken before
  const auto rounded_up = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<long long>(rounded_up, 0, kLongest));
}

#endif

#if !MCEVAL_HAVE_PIPE2

bool set_flag(int descriptor, int get, int set, int flag) {
  const int flags = fcntl(descriptor, get);
  // Setting replaces the whole set of flags, so those already there are read first and kept.
  return flags >= 0 && fcntl(descriptor, set, flags | flag) == 0;
}

#endif

}  // namespace

int poll_until(pollfd* descriptors, nfds_t count, std::optional<Clock::time_point> deadline) {
  // A deadline already past leaves zero, not a negative time: the descriptors are still checked
  // once, without waiting.
  const Clock::duration left =
      deadline ? std::max(Clock::duration::zero(), *deadline - Clock::now()) : Clock::duration{};
#if MCEVAL_HAVE_PPOLL
  const timespec timeout = to_timespec(left);
  return ppoll(descriptors, count, deadline ? &timeout : nullptr, nullptr);
#else
  return poll(descriptors, count, deadline ? to_milliseconds(left) : -1);
#endif
}

bool open_pipe(int (&ends)[2]) {
#if MCEVAL_HAVE_PIPE2
  return pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
#else
  if (pipe(ends) != 0) return false;
  for (const int end : ends) {
    if (!set_flag(end, F_GETFD, F_SETFD, FD_CLOEXEC) || !set_flag(end, F_GETFL, F_SETFL, O_NONBLOCK)) {
      close(ends[0]);
      close(ends[1]);
      // -1 marks the pipe as not open for a caller that tests the descriptors, as
      // open_screen_events does.
      ends[0] = ends[1] = -1;
      return false;
    }
  }
  return true;
#endif
}

}  // namespace console
