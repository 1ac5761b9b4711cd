// Sleeping to a moment on the monotonic clock. Where the system lacks an
// absolute-time sleep (macOS has no clock_nanosleep), a loop of relative
// sleeps gets there instead; either way the sleep lasts to its deadline,
// whatever signals interrupt it.
#pragma once

#include <chrono>
#include <ctime>

namespace console {

// The moment that lies the given time from now on the monotonic clock.
timespec monotonic_deadline(std::chrono::nanoseconds from_now);

// Returns once the monotonic clock has reached the deadline.
void sleep_until(const timespec& deadline);

}  // namespace console
