// The waits and pipes the console makes, by whichever calls the build
// picked: a wait never comes back empty before its deadline (so a caller's
// loop never spins), takes what is ready, and a pipe's ends are
// non-blocking and closed on exec.
#include "console/terminal/portable_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>

namespace console {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pipe : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(open_pipe(ends_)); }
  void TearDown() override {
    for (const int end : ends_) close(end);
  }
  int ends_[2] = {-1, -1};
};

TEST_F(Pipe, EndsAreNonBlockingAndClosedOnExec) {
  for (const int end : ends_) {
    EXPECT_NE(fcntl(end, F_GETFL) & O_NONBLOCK, 0) << end;
    EXPECT_NE(fcntl(end, F_GETFD) & FD_CLOEXEC, 0) << end;
  }
  char byte = 0;
  EXPECT_EQ(read(ends_[0], &byte, 1), -1) << "an empty pipe does not block the reader";
}

TEST_F(Pipe, AWaitTakesWhatIsReadyWhateverTheDeadline) {
  ASSERT_EQ(write(ends_[1], "x", 1), 1);
  for (const std::optional<Clock::time_point> deadline :
       std::initializer_list<std::optional<Clock::time_point>>{std::nullopt, Clock::now(), Clock::now() + 1h}) {
    pollfd ready{ends_[0], POLLIN, 0};
    EXPECT_EQ(poll_until(&ready, 1, deadline), 1);
    EXPECT_NE(ready.revents & POLLIN, 0);
  }
}

// Deadlines finer than a millisecond included, which a timeout rounded down
// would turn into an empty wait at once.
TEST_F(Pipe, AWaitWithNothingReadyEndsOnlyAtItsDeadline) {
  for (const Clock::duration ahead :
       std::initializer_list<Clock::duration>{0ns, 1ns, 100us, 999us, 1ms, 1500us, 20ms}) {
    const Clock::time_point deadline = Clock::now() + ahead;
    pollfd ready{ends_[0], POLLIN, 0};
    int polled = 0;
    do {
      polled = poll_until(&ready, 1, deadline);
    } while (polled < 0 && errno == EINTR);
    EXPECT_EQ(polled, 0) << ahead.count();
    EXPECT_GE(Clock::now(), deadline) << "came back early for a deadline " << ahead.count() << " ns ahead";
  }
}

TEST_F(Pipe, AWaitWithoutADeadlineEndsWhenSomethingComes) {
  ASSERT_EQ(write(ends_[1], "x", 1), 1);
  pollfd ready{ends_[0], POLLIN, 0};
  EXPECT_EQ(poll_until(&ready, 1, std::nullopt), 1);
}

}  // namespace
}  // namespace console
