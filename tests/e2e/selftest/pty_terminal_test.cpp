// What a program on the pty shows and what it receives: screen contents,
// sizes, terminal modes and typed input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pty_session.h"
#include "sh_launch.h"

namespace e2e {
namespace {

using selftest::sh;

TEST(e2e_harness_pty, coloured_text_lands_in_cells) {
  PtySession s(sh("printf '\\033[31mred\\033[0m plain'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.find_text("red"), (Pos{1, 1}));
  EXPECT_EQ(s.cell(1, 1).fg, 1);
  EXPECT_EQ(s.cell(1, 3).fg, 1);
  EXPECT_EQ(s.cell(1, 5).text, "p");
  EXPECT_EQ(s.cell(1, 5).fg, kDefaultColour);
}

TEST(e2e_harness_pty, japanese_text_is_double_width) {
  PtySession s(sh("printf '日本語OK'"));
  ASSERT_TRUE(s.wait_for_text("OK")) << s.dump();
  EXPECT_EQ(s.row_text(1), "日本語OK");
  EXPECT_EQ(s.find_text("OK"), (Pos{1, 7}));
  EXPECT_EQ(s.cell(1, 5).text, "語");
  EXPECT_EQ(s.cell(1, 5).width, 2);
  EXPECT_EQ(s.cursor(), (Pos{1, 9}));
}

TEST(e2e_harness_pty, cursor_after_positioned_output) {
  PtySession s(sh("printf '\\033[10;20Hxy'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.cell(10, 20).text, "x");
  EXPECT_EQ(s.cursor(), (Pos{10, 22}));
}

TEST(e2e_harness_pty, bells_from_program) {
  PtySession s(sh("printf 'a\\007b\\007'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.bell_count(), 2);
  EXPECT_EQ(s.row_text(1), "ab");
}

TEST(e2e_harness_pty, raw_output_is_what_the_terminal_received) {
  PtySession s(sh("printf 'a\\nb'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.raw_output(), "a\r\nb");  // ONLCR turned \n into \r\n
  EXPECT_EQ(s.row_text(1), "a");
  EXPECT_EQ(s.row_text(2), "b");
}

TEST(e2e_harness_pty, no_output_lost_at_exit) {
  // Far more than the pty buffers hold: the program blocks unless the
  // harness keeps reading, and the tail arrives after the exit is seen.
  PtySession s(sh("yes | head -n 100000"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.raw_output().size(), 300000u);
  EXPECT_EQ(s.raw_output().substr(s.raw_output().size() - 6), "y\r\ny\r\n");
  EXPECT_EQ(s.pump(), 0u);
}

struct SizeCase {
  int rows;
  int cols;
  const char* shown;
};

const SizeCase kSizeCases[] = {{25, 80, "25 80"}, {30, 100, "30 100"}, {24, 132, "24 132"}};

TEST(e2e_harness_pty, window_size_seen_by_program) {
  for (const auto& c : kSizeCases) {
    SCOPED_TRACE(c.shown);
    PtySession s(sh("stty size"), PtyOptions{.rows = c.rows, .cols = c.cols});
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_EQ(s.row_text(1), c.shown);
    EXPECT_EQ(s.screen().rows(), c.rows);
    EXPECT_EQ(s.screen().cols(), c.cols);
  }
}

TEST(e2e_harness_pty, default_size_is_80_by_25) {
  PtySession s(sh("stty size"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.row_text(1), "25 80");
}

TEST(e2e_harness_pty, resize_reaches_program) {
  PtySession s(sh("trap 'stty size' WINCH; printf 'ready\\n'; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  s.resize(30, 100);
  EXPECT_TRUE(s.wait_for_text("30 100")) << s.dump();
}

TEST(e2e_harness_pty, stdio_is_the_controlling_terminal) {
  for (bool job_control : {false, true}) {
    SCOPED_TRACE(job_control ? "job control" : "session leader");
    PtySession s(sh("[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && printf 'tty ' && : </dev/tty && printf ctty"),
                 PtyOptions{.job_control = job_control});
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_EQ(s.row_text(1), "tty ctty");
  }
}

TEST(e2e_harness_pty, stty_settings_read_the_programs_terminal) {
  PtySession s(sh("stty -g"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  // What stty printed inside the program equals what the harness reads.
  EXPECT_EQ(s.raw_output(), s.stty_settings().stty_g() + "\r\n");
  EXPECT_EQ(s.stty_settings(), s.initial_stty());
}

TEST(e2e_harness_pty, initial_terminal_is_a_normal_cooked_one) {
  PtySession s(sh("true"));
  const TtyMode& m = s.initial_stty();
  EXPECT_TRUE(m.canonical());
  EXPECT_TRUE(m.echo());
  EXPECT_TRUE(m.signals());
  EXPECT_TRUE(m.output_crlf());
  EXPECT_TRUE(m.input_crnl());
  EXPECT_TRUE(m.raw().c_iflag & IUTF8);
}

struct ModeCase {
  const char* script;
  bool restored;
};

const ModeCase kModeCases[] = {
    {"true", true},
    {"stty raw -echo", false},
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

TEST(e2e_harness_pty, raw_mode_visible_while_running) {
  PtySession s(sh("stty raw -echo; printf ready; read x"));
  ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
  EXPECT_FALSE(s.stty_settings().canonical());
  EXPECT_FALSE(s.stty_settings().echo());
  EXPECT_FALSE(s.stty_settings().signals());
}

TEST(e2e_harness_pty, typed_line_is_echoed_and_read) {
  PtySession s({.path = "/bin/cat"});
  s.send("hello\r");
  // Row 1: the terminal's echo. Row 2: cat's copy (Enter became \n: ICRNL).
  ASSERT_TRUE(s.wait_until([](const PtySession& p) { return p.row_text(2) == "hello"; })) << s.dump();
  EXPECT_EQ(s.row_text(1), "hello");
  s.send("\x04");  // ^D: end of file in canonical mode
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
}

TEST(e2e_harness_pty, utf8_input_arrives_byte_for_byte) {
  PtySession s(sh("read x; printf '%s' \"$x\" | od -An -tx1"));
  s.send("１\r");
  EXPECT_TRUE(s.wait_for_text("ef bc 91")) << s.dump();
}

struct KeyModeCase {
  const char* mode;
  const char* expected;
};

const KeyModeCase kKeyModeCases[] = {{"", "1b 5b 41"}, {"\\033[?1h", "1b 4f 41"}};

TEST(e2e_harness_pty, keys_sent_as_the_terminal_would) {
  for (const auto& c : kKeyModeCases) {
    SCOPED_TRACE(c.expected);
    PtySession s(sh(std::string("printf '") + c.mode + "'; stty raw -echo; printf ready; head -c 3 | od -An -tx1"));
    ASSERT_TRUE(s.wait_for_text("ready")) << s.dump();
    s.send_key(Key::up);
    EXPECT_TRUE(s.wait_for_text(c.expected)) << s.dump();
  }
}

TEST(e2e_harness_pty, program_gets_answers_to_terminal_queries) {
  PtySession s(sh("stty raw -echo; printf '\\033[3;5H\\033[6n'; head -c 6 | od -An -tx1"));
  EXPECT_TRUE(s.wait_for_text("1b 5b 33 3b 35 52")) << s.dump();  // ESC [ 3 ; 5 R
}

struct EnvCase {
  const char* name;
  bool inherit;
  std::vector<std::string> env;
  const char* script;
  const char* shown;
};

TEST(e2e_harness_pty, environment) {
  ASSERT_EQ(::setenv("E2E_PROBE", "leak", 1), 0);
  const EnvCase cases[] = {
      {"set", false, {"LANG=ja_JP.UTF-8"}, "printf '[%s]' \"$LANG\"", "[ja_JP.UTF-8]"},
      {"not inherited", false, {}, "printf '[%s]' \"${E2E_PROBE-unset}\"", "[unset]"},
      {"inherited", true, {}, "printf '[%s]' \"${E2E_PROBE-unset}\"", "[leak]"},
      {"removed", true, {"E2E_PROBE"}, "printf '[%s]' \"${E2E_PROBE-unset}\"", "[unset]"},
      {"overridden", true, {"E2E_PROBE=mine"}, "printf '[%s]' \"${E2E_PROBE-unset}\"", "[mine]"},
      {"TERM", false, {}, "printf '[%s]' \"$TERM\"", "[xterm-256color]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l = sh(c.script, c.env);
    l.inherit_env = c.inherit;
    PtySession s(l);
    ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
    EXPECT_EQ(s.row_text(1), c.shown);
  }
  ::unsetenv("E2E_PROBE");
}

TEST(e2e_harness_pty, argv0_and_working_directory) {
  Launch l = sh("printf '%s|' \"$(pwd)\"; tr '\\000' ' ' </proc/$$/cmdline");
  l.argv0 = "custom-name";
  l.cwd = "/tmp";
  // Relative to the test's directory, not to cwd.
  l.path = std::filesystem::relative("/bin/sh").string();
  PtySession s(l);
  ASSERT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_EQ(s.find_text("/tmp|custom-name -c "), (Pos{1, 1})) << s.dump();
}

}  // namespace
}  // namespace e2e
