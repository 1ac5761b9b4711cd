// The program without a terminal: input from a pipe, output to a pipe that
// may be broken or absent.
#include <gtest/gtest.h>

#include <csignal>
#include <system_error>
#include <utility>

#include "pipe_run.h"
#include "sh_launch.h"

namespace e2e {
namespace {

using selftest::sh;

TEST(e2e_harness_pipes, input_output_and_status) {
  const PipeResult r = run_with_pipes(sh("cat; printf err >&2; exit 4", {"LANG=C.UTF-8"}), "abc");
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.status, ExitStatus::code(4));
  EXPECT_FALSE(r.timed_out);
}

TEST(e2e_harness_pipes, nothing_is_a_terminal) {
  const PipeResult r =
      run_with_pipes(sh("[ -t 0 ] || printf 'in '; [ -t 1 ] || printf 'out '; [ -t 2 ] || printf 'err '; "
                        "(: </dev/tty) 2>/dev/null || printf no-ctty"),
                     "");
  EXPECT_EQ(r.out, "in out err no-ctty");
}

struct ModeCase {
  const char* name;
  StdoutMode mode;
  const char* out;
  const char* err_tail;  // the shell's own error wording varies
  ExitStatus status;
};

// dash's printf is a builtin, so a broken pipe kills the shell itself.
const ModeCase kModeCases[] = {
    {"capture", StdoutMode::capture, "hello", "rc=0\n", ExitStatus::code(0)},
    {"closed", StdoutMode::closed, "", "I/O error\nrc=1\n", ExitStatus::code(0)},
    {"broken_pipe", StdoutMode::broken_pipe, "", "", ExitStatus::signal(SIGPIPE)},
};

TEST(e2e_harness_pipes, stdout_modes) {
  for (const auto& c : kModeCases) {
    SCOPED_TRACE(c.name);
    const PipeResult r = run_with_pipes(sh("printf hello; echo \"rc=$?\" >&2"), "", c.mode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.ends_with(c.err_tail)) << r.err;
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.timed_out);
  }
}

TEST(e2e_harness_pipes, large_input_and_output_do_not_deadlock) {
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += std::to_string(i) + "\n";
  const PipeResult r = run_with_pipes({.path = "/bin/cat"}, input);
  EXPECT_EQ(r.status, ExitStatus::code(0));
  EXPECT_TRUE(r.out == input) << "got " << r.out.size() << " of " << input.size() << " bytes";
}

TEST(e2e_harness_pipes, program_ignoring_its_input_is_no_problem) {
  const PipeResult r = run_with_pipes(sh("exit 0"), std::string(1u << 20, 'x'));
  EXPECT_EQ(r.status, ExitStatus::code(0));
}

// The input is all there either way; only a pipe closed at its end reads
// as the end (timeout's status 124: cat was still waiting for more).
TEST(e2e_harness_pipes, input_closed_or_kept_open) {
  for (const auto& [end, said] :
       {std::pair{InputEnd::closed, "abc 0\n"}, std::pair{InputEnd::kept_open, "abc 124\n"}}) {
    const PipeResult r = run_with_pipes(sh("head -c 3; timeout 1 cat; echo \" $?\""), "abc", StdoutMode::capture, end);
    EXPECT_EQ(r.out, said);
    EXPECT_EQ(r.status, ExitStatus::code(0));
    EXPECT_FALSE(r.timed_out);
  }
}

TEST(e2e_harness_pipes, unstartable_program_throws) {
  try {
    run_with_pipes({.path = "/nonexistent/program"}, "");
    ADD_FAILURE() << "started";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

}  // namespace
}  // namespace e2e
