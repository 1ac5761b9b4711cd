// The forked side of PtySession: everything between fork() and exec().
// Internal to the harness.
#pragma once

namespace e2e::detail {

// Everything the forked side needs, prepared before fork() so that the child
// only touches plain memory and async-signal-safe calls.
//
// Process layout: test -> keeper -> program. The keeper is our direct child;
// it starts the program, waits for it with WUNTRACED|WCONTINUED and relays
// every wait status through a pipe. That gives the test a pollable stream of
// exits and stops whatever the session layout, and in job-control mode the
// keeper plays the interactive shell that leads the session.
struct KeeperPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* slave_path;
  bool job_control;
  bool background;  // with job_control: the terminal's foreground stays the keeper's
  int status_w;
  int err_w;
};

// Runs in the forked child; never returns.
[[noreturn]] void run_keeper(KeeperPlan plan);

}  // namespace e2e::detail
