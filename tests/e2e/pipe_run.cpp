#include "pipe_run.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_util.h"

namespace e2e {
namespace {

using detail::Fd;
using detail::throw_errno;
namespace child = detail::child;
using Clock = std::chrono::steady_clock;

struct ChildFds {
  int in, out, err, exec_err;  // out < 0: leave descriptor 1 closed
};

[[noreturn]] void exec_child(ChildFds fds, const char* path, char* const* argv, char* const* envp) {
  ::setsid();  // no controlling terminal
  child::reset_signals();
  child::no_core_dumps();
  fds.in = child::lift(fds.in);
  fds.out = child::lift(fds.out);
  fds.err = child::lift(fds.err);
  fds.exec_err = child::lift(fds.exec_err);
  if (::dup2(fds.in, 0) < 0 || ::dup2(fds.err, 2) < 0) child::fail(fds.exec_err);
  if (fds.out >= 0 ? ::dup2(fds.out, 1) < 0 : ::close(1) != 0 && errno != EBADF) child::fail(fds.exec_err);
  const int keep[] = {fds.exec_err};
  child::close_fds_except(keep, 1);
  ::execve(path, argv, envp);
  child::fail(fds.exec_err);
}

bool read_some(Fd& fd, std::string& into) {
  char buf[65536];
  for (;;) {
    const ssize_t r = ::read(fd.get(), buf, sizeof buf);
    if (r > 0) {
      into.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return true;
    fd.reset();  // EOF (or error): done with this stream
    return false;
  }
}

}  // namespace

PipeResult run_with_pipes(const Launch& launch, std::string_view input, StdoutMode stdout_mode) {
  detail::CStrings argv(build_argv(launch));
  detail::CStrings envp(build_environment(launch));

  detail::Pipe in = detail::make_pipe();
  detail::Pipe err = detail::make_pipe();
  detail::Pipe exec_err = detail::make_pipe();
  detail::Pipe out;
  Fd out_child;  // what the child gets as descriptor 1
  switch (stdout_mode) {
    case StdoutMode::capture:
      out = detail::make_pipe();
      out_child = std::move(out.write);
      break;
    case StdoutMode::broken_pipe: {
      detail::Pipe p = detail::make_pipe();
      p.read.reset();  // the reader is gone before the program starts
      out_child = std::move(p.write);
      break;
    }
    case StdoutMode::closed:
      break;
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw_errno("fork");
  if (pid == 0)
    exec_child({in.read.get(), out_child.get(), err.write.get(), exec_err.write.get()}, launch.path.c_str(),
               argv.data(), envp.data());

  in.read.reset();
  out_child.reset();
  err.write.reset();
  exec_err.write.reset();

  PipeResult result;
  int exec_errno = 0;
  ssize_t r;
  while ((r = ::read(exec_err.read.get(), &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  if (r > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(exec_errno, std::generic_category(), "cannot start " + launch.path);
  }

  Fd& to_child = in.write;
  std::size_t written = 0;
  if (input.empty()) to_child.reset();
  if (to_child.valid()) detail::set_nonblocking(to_child.get());
  if (out.read.valid()) detail::set_nonblocking(out.read.get());
  detail::set_nonblocking(err.read.get());

  // The child may stop reading at any moment; that must not kill the test.
  detail::SigpipeGuard no_sigpipe;
  const auto deadline = Clock::now() + kDefaultTimeout;
  bool reaped = false;
  int wait_status = 0;
  while (!reaped) {
    const auto now = Clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);  // its own session and group: only what we started
      ::kill(pid, SIGKILL);
      result.timed_out = true;
      while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (to_child.valid()) fds[n++] = pollfd{to_child.get(), POLLOUT, 0};
    if (out.read.valid()) fds[n++] = pollfd{out.read.get(), POLLIN, 0};
    if (err.read.valid()) fds[n++] = pollfd{err.read.get(), POLLIN, 0};
    // With every stream closed only the exit is left to wait for; there is
    // no descriptor to watch for it, so look again every few milliseconds.
    const int slice = n == 0 ? 5 : 50;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (::poll(fds, n, static_cast<int>(left < slice ? left : slice)) < 0 && errno != EINTR) throw_errno("poll");

    if (to_child.valid()) {
      const ssize_t w = ::write(to_child.get(), input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) to_child.reset();
    }
    if (out.read.valid()) read_some(out.read, result.out);
    if (err.read.valid()) read_some(err.read, result.err);
    if (!out.read.valid() && !err.read.valid()) {
      const pid_t w = ::waitpid(pid, &wait_status, WNOHANG);
      reaped = w == pid || (w < 0 && errno == ECHILD);
    }
  }
  if (out.read.valid()) read_some(out.read, result.out);
  if (err.read.valid()) read_some(err.read, result.err);
  result.status = ExitStatus::from_wait_status(wait_status);
  return result;
}

}  // namespace e2e
