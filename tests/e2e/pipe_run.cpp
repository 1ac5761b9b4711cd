#include "pipe_run.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <system_error>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_util.h"

namespace e2e {
namespace {

using detail::Fd;
using detail::throw_errno;
using Clock = std::chrono::steady_clock;

// How the child starts: as from a login, in a session of its own without a
// controlling terminal, with default signal handling and nothing blocked.
// A runner started under nohup would otherwise pass its ignores on and hide
// faults.
class Spawn {
 public:
  Spawn() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // The descriptors made by make_pipe() are above 2, so one dup2 cannot
  // undo another.
  void give(int fd, int as) { posix_spawn_file_actions_adddup2(&actions_, fd, as); }
  void leave_closed(int fd) { posix_spawn_file_actions_addclose(&actions_, fd); }

  pid_t start(const Launch& launch) {
    detail::CStrings argv(build_argv(launch));
    detail::CStrings envp(build_environment(launch));
    pid_t pid = -1;
    const int err = posix_spawn(&pid, launch.path.c_str(), &actions_, &attr_, argv.data(), envp.data());
    if (err != 0) throw std::system_error(err, std::generic_category(), "cannot start " + launch.path);
    return pid;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Takes in what is there; the descriptor is closed at the end of the stream.
void read_available(Fd& fd, std::string& into) {
  char buf[65536];
  while (fd.valid()) {
    const ssize_t r = ::read(fd.get(), buf, sizeof buf);
    if (r > 0) {
      into.append(buf, static_cast<std::size_t>(r));
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && errno == EAGAIN) {
      return;
    } else {
      fd.reset();
    }
  }
}

// Gives the child what it takes without waiting; closes its input when it
// has stopped reading, or when all is written unless it is to stay open.
void write_available(Fd& fd, std::string_view& left, InputEnd input_end) {
  const ssize_t w = ::write(fd.get(), left.data(), left.size());
  if (w > 0) left.remove_prefix(static_cast<std::size_t>(w));
  if ((left.empty() && input_end == InputEnd::closed) || (w < 0 && errno != EAGAIN && errno != EINTR)) fd.reset();
}

}  // namespace

PipeResult run_with_pipes(const Launch& launch, std::string_view input, StdoutMode stdout_mode, InputEnd input_end,
                          std::chrono::milliseconds timeout) {
  // A child that stops reading its input must not end the test process.
  if (::signal(SIGPIPE, SIG_IGN) == SIG_ERR) throw_errno("signal");
  detail::Pipe in = detail::make_pipe();
  detail::Pipe out = detail::make_pipe();
  detail::Pipe err = detail::make_pipe();
  Spawn spawn;
  spawn.give(in.read.get(), 0);
  spawn.give(err.write.get(), 2);
  if (stdout_mode == StdoutMode::closed) {
    spawn.leave_closed(1);
  } else {
    spawn.give(out.write.get(), 1);
  }
  if (stdout_mode == StdoutMode::broken_pipe) out.read.reset();  // the reader is gone before the start
  const pid_t pid = spawn.start(launch);
  in.read.reset();
  out.write.reset();
  err.write.reset();
  // Readable once the child has ended. Called directly: glibc 2.36's
  // <sys/pidfd.h> declares pidfd_open without C linkage for C++.
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!exited.valid()) {
    const int err = errno;
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(err, std::generic_category(), "pidfd_open");
  }

  Fd& to_child = in.write;
  if (input.empty() && input_end == InputEnd::closed) to_child.reset();
  for (Fd* fd : {&to_child, &out.read, &err.read}) {
    if (fd->valid()) detail::set_nonblocking(fd->get());
  }

  PipeResult result;
  const auto deadline = Clock::now() + timeout;
  bool ended = false;
  while (!ended || out.read.valid() || err.read.valid()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(-pid, SIGKILL);  // its own session and group: only what we started
      result.timed_out = true;
      break;
    }
    // Input written and kept open: no more to write, nothing to wait for.
    const int writing = input.empty() ? -1 : to_child.get();
    pollfd fds[] = {{writing, POLLOUT, 0},
                    {out.read.get(), POLLIN, 0},
                    {err.read.get(), POLLIN, 0},
                    {exited.get(), POLLIN, 0}};  // closed descriptors are -1: poll passes them over
    if (::poll(fds, 4, static_cast<int>(left)) < 0 && errno != EINTR) throw_errno("poll");
    if (writing >= 0 && fds[0].revents) write_available(to_child, input, input_end);
    read_available(out.read, result.out);
    read_available(err.read, result.err);
    ended = ended || fds[3].revents != 0;
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.status = ExitStatus::from_wait_status(wait_status);
  return result;
}

}  // namespace e2e
