// The one owner of a descriptor closes it once, whoever holds it last; the
// one write of all of some bytes gets them all there, or says why not, and
// never waits longer than it was told to.
#include "console/terminal/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace console {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

struct RawPipe {
  RawPipe() { EXPECT_EQ(pipe(ends), 0); }
  int ends[2] = {-1, -1};
};

TEST(Descriptor, IsClosedOnceByWhoeverHoldsItLast) {
  const RawPipe made;
  {
    Descriptor first(made.ends[0]);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(is_open(made.ends[0]));
    Descriptor third;
    third = std::move(second);
    EXPECT_TRUE(is_open(made.ends[0]));
  }
  EXPECT_FALSE(is_open(made.ends[0]));
  Descriptor writer(made.ends[1]);
  writer = Descriptor();  // given another: the one it held goes
  EXPECT_FALSE(is_open(made.ends[1]));
}

// Closed early, it never closes the number again: by then it may be
// another file's.
TEST(Descriptor, ClosedEarlyLeavesItsNumberToTheNextFile) {
  const RawPipe made;
  Descriptor reader(made.ends[0]);
  const Descriptor writer(made.ends[1]);
  EXPECT_EQ(reader.close(), 0);
  EXPECT_FALSE(is_open(made.ends[0]));
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);  // takes the lowest free number
  ASSERT_EQ(next, made.ends[0]);
  const Descriptor next_owned(next);
  EXPECT_EQ(reader.close(), 0);
  EXPECT_TRUE(is_open(next));
}

// A descriptor that never blocks takes a piece at a time, as its reader
// makes room.
TEST(WriteAll, GetsEveryByteTherePastThePipesRoom) {
  signal(SIGPIPE, SIG_IGN);
  const RawPipe made;
  Descriptor reader(made.ends[0]);
  Descriptor writer(made.ends[1]);
  ASSERT_EQ(fcntl(writer.get(), F_SETFL, O_NONBLOCK), 0);
  constexpr int kGenerousPatienceMs = 60000;
  std::string sent(std::size_t{4} << 20U, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  std::string got;
  std::thread reading([&] {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(reader.get(), buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  });
  errno = 1234;
  EXPECT_EQ(write_all(writer.get(), sent, kGenerousPatienceMs), 0);
  EXPECT_EQ(errno, 1234);
  (void)writer.close();
  reading.join();
  EXPECT_EQ(got, sent);
}

TEST(WriteAll, SaysWhyItCouldNotAndLeavesErrnoAsItWas) {
  signal(SIGPIPE, SIG_IGN);
  const RawPipe made;
  Descriptor writer(made.ends[1]);
  (void)close(made.ends[0]);
  errno = 1234;
  EXPECT_EQ(write_all(writer.get(), "gone"), EPIPE);
  EXPECT_EQ(errno, 1234);
  const Descriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.is_open());
  EXPECT_EQ(write_all(full.get(), "no room"), ENOSPC);
}

// A descriptor that takes nothing (a pipe full, its reader away) is given
// up on once the patience has gone by, not waited on for ever.
TEST(WriteAll, GivesUpOnADescriptorThatTakesNothingForItsPatience) {
  const RawPipe made;
  const Descriptor reader(made.ends[0]);
  const Descriptor writer(made.ends[1]);
  ASSERT_EQ(fcntl(writer.get(), F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (write(writer.get(), block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  EXPECT_EQ(write_all(writer.get(), "more", 20), ETIMEDOUT);
}

}  // namespace
}  // namespace console
