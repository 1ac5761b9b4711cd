#include "sleep_until.h"

#include <algorithm>
#include <cerrno>

namespace console {

namespace {

constexpr long long kNanosecondsPerSecond = 1'000'000'000;

timespec now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return time;
}

}  // namespace

timespec monotonic_deadline(std::chrono::nanoseconds from_now) {
  timespec deadline = now();
  // A time already past is now.
  const long long total = deadline.tv_nsec + std::max<long long>(from_now.count(), 0);
  deadline.tv_sec += static_cast<time_t>(total / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(total % kNanosecondsPerSecond);
  return deadline;
}

#if MCEVAL_HAVE_CLOCK_NANOSLEEP

void sleep_until(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

#else

namespace {

long long nanoseconds_between(const timespec& from, const timespec& to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * kNanosecondsPerSecond + (to.tv_nsec - from.tv_nsec);
}

}  // namespace

// The time left is taken from the clock again after each wake-up, so that
// interruptions add no drift.
void sleep_until(const timespec& deadline) {
  for (long long left = nanoseconds_between(now(), deadline); left > 0; left = nanoseconds_between(now(), deadline)) {
    const timespec interval{static_cast<time_t>(left / kNanosecondsPerSecond),
                            static_cast<long>(left % kNanosecondsPerSecond)};
    (void)nanosleep(&interval, nullptr);
  }
}

#endif

}  // namespace console
