// What a program on the pty shows and what it receives: screen contents,
// sizes, terminal modes and typed input.
#include <gtest/gtest.h>

#include "pty_session.h"
#include "sh_launch.h"

namespace e2e {
namespace {

using selftest::sh;

TEST(e2e_harness_pty, output_lands_on_the_screen) {
  PtySession s(sh("printf '\\033[31m日本\\033[0mOK\\033[10;20Hxy\\007'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.row_text(1), "日本OK");
  EXPECT_EQ(s.cell(1, 3).text, "本");
  EXPECT_EQ(s.cell(1, 3).fg, 1);
  EXPECT_EQ(s.cell(1, 5).fg, kDefaultColour);
  EXPECT_EQ(s.cell(10, 20).text, "x");
  EXPECT_EQ(s.cursor(), (Pos{10, 22}));
  EXPECT_EQ(s.bell_count(), 1);
}

TEST(e2e_harness_pty, raw_output_is_what_the_terminal_received) {
  PtySession s(sh("printf 'a\\nb'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.raw_output(), "a\r\nb");  // ONLCR turned \n into \r\n
  EXPECT_EQ(s.row_text(2), "b");
}

TEST(e2e_harness_pty, no_output_lost_at_exit) {
  // Far more than the pty buffers hold: the program blocks unless the
  // harness keeps reading, and the tail arrives after the exit is seen.
  PtySession s(sh("yes | head -n 100000"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.raw_output().size(), 300000u);
  EXPECT_TRUE(s.raw_output().ends_with("y\r\ny\r\n"));
}

TEST(e2e_harness_pty, the_window_is_80_by_25_and_resize_reaches_the_program) {
  PtySession s(sh("stty size; trap 'stty size' WINCH; printf 'ready\\n'; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  EXPECT_EQ(s.row_text(1), "25 80");
  s.resize(30, 100);
  EXPECT_TRUE(s.wait_for_text("30 100")) << s.dump();
  EXPECT_EQ(s.screen().rows(), 30);
  EXPECT_EQ(s.screen().cols(), 100);
}

TEST(e2e_harness_pty, stdio_is_the_controlling_terminal) {
  for (const bool job_control : {false, true}) {
    SCOPED_TRACE(job_control ? "job control" : "session leader");
    PtySession s(sh("[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && printf 'tty ' && : </dev/tty && printf ctty"),
                 PtyOptions{.job_control = job_control});
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_EQ(s.row_text(1), "tty ctty");
  }
}

TEST(e2e_harness_pty, stty_settings_are_the_programs_terminal) {
  PtySession s(sh("stty -g; stty raw -echo; printf ready; read x"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  // What stty printed inside the program equals what the harness read first.
  EXPECT_TRUE(s.raw_output().starts_with(s.initial_stty().stty_g() + "\r\n")) << s.raw_output();
  EXPECT_TRUE(s.initial_stty().canonical());
  EXPECT_TRUE(s.initial_stty().raw().c_iflag & IUTF8);
  EXPECT_FALSE(s.stty_settings().canonical());
}

struct ModeCase {
  const char* script;
  bool restored;
};

const ModeCase kModeCases[] = {
    {"true", true},
    {"stty -icanon", false},
    {"stty intr ^A", false},
    {"saved=$(stty -g); stty raw -echo; stty \"$saved\"", true},
};

TEST(e2e_harness_pty, terminal_mode_compared_before_and_after) {
  for (const auto& c : kModeCases) {
    SCOPED_TRACE(c.script);
    PtySession s(sh(c.script));
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_EQ(s.stty_settings() == s.initial_stty(), c.restored)
        << "before " << s.initial_stty() << "\nafter  " << s.stty_settings();
  }
}

struct InputCase {
  const char* typed;
  const char* arrived;  // as od prints it
};

// The program's own mode decides what a byte means: nothing on the way
// joins, changes or swallows it.
const InputCase kInputCases[] = {{"１", " ef bc 91"}, {"\x03", " 03"}, {"\x1b[A", " 1b 5b 41"}, {"\r", " 0d"}};

TEST(e2e_harness_pty, typed_bytes_arrive_as_they_were_sent) {
  for (const auto& c : kInputCases) {
    SCOPED_TRACE(c.arrived);
    const int count = static_cast<int>(std::string(c.typed).size());
    PtySession s(sh("stty raw -echo; printf ready; head -c " + std::to_string(count) + " | od -An -tx1"));
    ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
    s.send(c.typed);
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_TRUE(s.find_text(c.arrived)) << s.dump();
  }
}

TEST(e2e_harness_pty, environment_is_small_and_fixed) {
  ASSERT_EQ(::setenv("E2E_PROBE", "leak", 1), 0);
  PtySession s(sh("printf '[%s|%s|%s]' \"${E2E_PROBE-unset}\" \"$LANG\" \"$TERM\"", {"LANG=ja_JP.UTF-8"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.row_text(1), "[unset|ja_JP.UTF-8|xterm-256color]");
  ::unsetenv("E2E_PROBE");
}

}  // namespace
}  // namespace e2e
