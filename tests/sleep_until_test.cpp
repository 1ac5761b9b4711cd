// Sleeping to a deadline, by whichever primitive the build picked: never
// back before the deadline, and not cut short by signals.
#include "console/sleep_until.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <initializer_list>

namespace console {
namespace {

using namespace std::chrono_literals;

bool reached(const timespec& deadline) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

TEST(MonotonicDeadline, IsAValidTimeWhateverTheDuration) {
  for (const std::chrono::nanoseconds duration : std::initializer_list<std::chrono::nanoseconds>{
           0ns, 1ns, 999'999'999ns, 1s, 1'500'000'000ns, 3600s}) {
    const timespec deadline = monotonic_deadline(duration);
    EXPECT_GE(deadline.tv_nsec, 0) << duration.count();
    EXPECT_LT(deadline.tv_nsec, 1'000'000'000) << duration.count();
  }
}

TEST(MonotonicDeadline, LiesTheDurationAhead) {
  const timespec soon = monotonic_deadline(0ns);
  const timespec later = monotonic_deadline(3600s);
  EXPECT_GE(later.tv_sec - soon.tv_sec, 3599);
  EXPECT_LE(later.tv_sec - soon.tv_sec, 3601);
}

TEST(SleepUntil, ReturnsOnlyOnceTheDeadlineIsReached) {
  for (const std::chrono::nanoseconds duration :
       std::initializer_list<std::chrono::nanoseconds>{0ns, 1ms, 20ms, 1'000'000'001ns}) {
    const timespec deadline = monotonic_deadline(duration);
    sleep_until(deadline);
    EXPECT_TRUE(reached(deadline)) << duration.count();
  }
}

volatile sig_atomic_t g_interruptions = 0;
void count_interruption(int) { g_interruptions = g_interruptions + 1; }

// A signal handled without SA_RESTART interrupts the sleep; it still lasts
// to its deadline. Sleeps are repeated until signals have come in, however
// slow the machine.
TEST(SleepUntil, SignalsDoNotCutItShort) {
  struct sigaction action {};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  const itimerval every_millisecond{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);

  g_interruptions = 0;
  for (int sleeps = 0; sleeps < 10000 && g_interruptions < 5; ++sleeps) {
    const timespec deadline = monotonic_deadline(10ms);
    sleep_until(deadline);
    ASSERT_TRUE(reached(deadline)) << "after " << g_interruptions << " signals";
  }

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(g_interruptions, 5);
}

}  // namespace
}  // namespace console
