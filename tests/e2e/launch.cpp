/*
 * Turns a Launch into the environment and arguments its child receives, and a raw wait status into
 * a printable ExitStatus.
 */
#include "launch.h"

#include <cstdlib>
#include <cstring>

#include <sys/wait.h>

namespace e2e {

std::vector<std::string> build_environment(const Launch& launch) {
  const char* home = std::getenv("HOME");
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", std::string("HOME=") + (home ? home : "/"),
                                  // libvterm understands what xterm's 256-colour entry describes.
                                  "TERM=xterm-256color"};
  for (const std::string& entry : launch.env) {
    // The name keeps its '=', so HOME=/x replaces HOME=/root but not HOMEDIR=/y; of duplicates,
    // the last wins.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}

std::vector<std::string> build_argv(const Launch& launch) {
  std::vector<std::string> argv{launch.path};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  return argv;
}

// Only for a child that has ended: a stop status would pass for an exit code equal to the stop
// signal.
ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFSIGNALED(status)) return signal(WTERMSIG(status));
  return code(WEXITSTATUS(status));
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) {
  if (!status.signaled()) return os << "exit code " << status.value;
  const char* name = ::strsignal(status.value);
  return os << "signal " << status.value << " (" << (name ? name : "?") << ")";
}

}  // namespace e2e
