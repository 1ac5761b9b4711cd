// How the program on the pty ends, and what the harness does to it:
// exit codes, signals from typed control keys, job control, hangup, clean-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sstream>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

#include "pty_session.h"
#include "sh_launch.h"

namespace e2e {
namespace {

using selftest::sh;

const bool kBothLayouts[] = {false, true};

const char* layout(bool job_control) { return job_control ? "job control" : "session leader"; }

// Marker first, so input is only typed once the shell has set itself up.
const char* kSleeper = "printf ready; exec sleep 30";

struct EndCase {
  const char* script;
  ExitStatus expected;
};

const EndCase kEndCases[] = {
    {"exit 0", ExitStatus::code(0)},
    {"exit 3", ExitStatus::code(3)},
    {"kill -TERM $$", ExitStatus::signal(SIGTERM)},
    {"kill -SEGV $$", ExitStatus::signal(SIGSEGV)},
};

TEST(e2e_harness_process, exit_code_or_signal_reported) {
  for (const bool jc : kBothLayouts) {
    for (const auto& c : kEndCases) {
      SCOPED_TRACE(std::string(layout(jc)) + ": " + c.script);
      PtySession s(sh(c.script), PtyOptions{.job_control = jc});
      EXPECT_EQ(s.wait_exit(), c.expected);
    }
  }
}

TEST(e2e_harness_process, unstartable_program_throws) {
  try {
    PtySession s({.path = "/nonexistent/program"});
    ADD_FAILURE() << "started";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT) << e.what();
  }
}

struct ControlKeyCase {
  const char* key;
  ExitStatus expected;
};

const ControlKeyCase kControlKeys[] = {
    {"\x03", ExitStatus::signal(SIGINT)},   // ^C
    {"\x1c", ExitStatus::signal(SIGQUIT)},  // ^backslash
};

TEST(e2e_harness_process, control_keys_signal_the_program) {
  for (const bool jc : kBothLayouts) {
    for (const auto& c : kControlKeys) {
      SCOPED_TRACE(std::string(layout(jc)) + ": " + testing::PrintToString(std::string(c.key)));
      PtySession s(sh(kSleeper), PtyOptions{.job_control = jc});
      ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
      s.send(c.key);
      EXPECT_EQ(s.wait_exit(), c.expected);
    }
  }
}

TEST(e2e_harness_process, ctrl_z_reaches_a_session_leader_only_as_a_signal_to_handle) {
  // The program's group is orphaned here, so only a handler can observe ^Z.
  PtySession s(sh("trap 'printf got-tstp; exit 5' TSTP; printf ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  s.send("\x1a");
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(5));
  EXPECT_TRUE(s.find_text("got-tstp")) << s.dump();
}

TEST(e2e_harness_process, ctrl_z_stops_a_foreground_job_and_resume_continues_it) {
  PtySession s(sh("printf ready; read x; printf 'got %s' \"$x\""), PtyOptions{.job_control = true});
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  s.send("\x1a");
  EXPECT_EQ(s.wait_stopped(), SIGTSTP);
  s.resume();
  // Still the foreground job, reading the terminal.
  s.send("on\r");
  EXPECT_TRUE(s.wait_for_text("got on")) << s.dump();
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
}

TEST(e2e_harness_process, a_background_job_is_stopped_when_it_sets_the_terminal) {
  PtySession s(sh("stty -echo; exit 4"), PtyOptions{.job_control = true, .background = true});
  EXPECT_EQ(s.wait_stopped(), SIGTTOU);
  s.kill(SIGKILL);
  EXPECT_EQ(s.wait_exit(), ExitStatus::signal(SIGKILL));
}

// A write into a stalled terminal finds no room: it is still blocked when
// timeout gives up on it, and nothing of it is read until the end.
TEST(e2e_harness_process, a_stalled_terminal_takes_no_more_output) {
  PtySession s(sh("printf ready; read line; timeout 1 printf late || exit 7"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  s.stall_output();
  s.send("\r");
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(7));
  EXPECT_FALSE(s.find_text("late")) << s.dump();
}

TEST(e2e_harness_process, sigstop_reported_in_both_layouts) {
  for (const bool jc : kBothLayouts) {
    SCOPED_TRACE(layout(jc));
    PtySession s(sh(kSleeper), PtyOptions{.job_control = jc});
    ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
    s.kill(SIGSTOP);
    EXPECT_EQ(s.wait_stopped(), SIGSTOP);
    s.resume();
    s.kill(SIGTERM);
    EXPECT_EQ(s.wait_exit(), ExitStatus::signal(SIGTERM));
    EXPECT_NO_THROW(s.kill(SIGTERM));  // after the end: never sent
  }
}

TEST(e2e_harness_process, the_shell_writes_and_sets_the_terminal_while_the_job_is_stopped) {
  PtySession s(sh("printf ready; kill -STOP $$; stty -g"), PtyOptions{.job_control = true});
  ASSERT_EQ(s.wait_stopped(), SIGSTOP);
  termios changed = s.stty_settings().raw();
  changed.c_cc[VERASE] = '\b';
  s.shell_stty(TtyMode(changed));
  s.shell_writes("\n$ fg\n");
  ASSERT_TRUE(s.wait_for_text("$ fg")) << s.dump();
  s.resume();
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  // The program found the settings the shell had made.
  EXPECT_TRUE(s.raw_output().ends_with("$ fg\r\n" + TtyMode(changed).stty_g() + "\r\n")) << s.raw_output();
  EXPECT_EQ(s.stty_settings(), TtyMode(changed));
}

TEST(e2e_harness_process, closing_the_terminal_hangs_the_program_up) {
  for (const bool jc : kBothLayouts) {
    SCOPED_TRACE(layout(jc));
    PtySession s(sh(kSleeper), PtyOptions{.job_control = jc});
    ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
    s.close_master();
    EXPECT_EQ(s.wait_exit(), ExitStatus::signal(SIGHUP));
    EXPECT_THROW(s.stty_settings(), std::logic_error);
    EXPECT_THROW(s.send("x"), std::logic_error);
  }
}

TEST(e2e_harness_process, program_gets_default_signal_handling) {
  // A runner started under nohup, or one ignoring ^C, must not pass that on:
  // the program would then survive a hangup or ^C it should die of.
  struct sigaction ign {
  }, old_hup{}, old_int{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &ign, &old_hup), 0);
  ASSERT_EQ(::sigaction(SIGINT, &ign, &old_int), 0);
  for (const bool jc : kBothLayouts) {
    SCOPED_TRACE(layout(jc));
    PtySession hup(sh(kSleeper), PtyOptions{.job_control = jc});
    PtySession intr(sh(kSleeper), PtyOptions{.job_control = jc});
    ASSERT_TRUE(hup.wait_for_text("ready"));
    ASSERT_TRUE(intr.wait_for_text("ready"));
    hup.close_master();
    intr.send("\x03");
    EXPECT_EQ(hup.wait_exit(), ExitStatus::signal(SIGHUP));
    EXPECT_EQ(intr.wait_exit(), ExitStatus::signal(SIGINT));
  }
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
}

TEST(e2e_harness_process, closing_one_terminal_leaves_others_alone) {
  // Every helper process must drop the other sessions' masters, or closing
  // the first one would not hang anything up while the second lives.
  PtySession first(sh(kSleeper));
  PtySession second(sh(kSleeper), PtyOptions{.job_control = true});
  ASSERT_TRUE(first.wait_for_text("ready"));
  ASSERT_TRUE(second.wait_for_text("ready"));
  first.close_master();
  EXPECT_EQ(first.wait_exit(), ExitStatus::signal(SIGHUP));
  second.send("\x03");
  EXPECT_EQ(second.wait_exit(), ExitStatus::signal(SIGINT));
}

TEST(e2e_harness_process, destructor_kills_and_reaps_a_stubborn_program) {
  for (const bool jc : kBothLayouts) {
    SCOPED_TRACE(layout(jc));
    pid_t pid = -1;
    {
      PtySession s(sh("trap '' HUP INT TERM TSTP; printf ready; while :; do sleep 1; done"),
                   PtyOptions{.job_control = jc});
      ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
      pid = s.pid();
      ASSERT_EQ(::kill(pid, 0), 0);
    }
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // No child of the test process is left, not even a zombie.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST(e2e_harness_process, destructor_after_normal_end) {
  auto s = std::make_unique<PtySession>(sh("exit 0"));
  EXPECT_EQ(s->wait_exit(), ExitStatus::code(0));
  s.reset();
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(e2e_harness_process, wait_until_gives_up_once_the_program_has_ended) {
  PtySession s(sh("printf other"));
  EXPECT_FALSE(s.wait_for_text("never"));
  EXPECT_TRUE(s.find_text("other"));
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
}

TEST(e2e_harness_process, exit_status_printing) {
  std::ostringstream shown;
  shown << ExitStatus::code(3) << ", " << ExitStatus::signal(SIGHUP);
  EXPECT_EQ(shown.str(), "exit code 3, signal 1 (Hangup)");
  EXPECT_NE(ExitStatus::code(1), ExitStatus::signal(1));
}

}  // namespace
}  // namespace e2e
