#include "launch.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

void apply(std::vector<std::string>& env, const std::string& entry) {
  const std::string name = name_of(entry);
  std::erase_if(env, [&](const std::string& e) { return name_of(e) == name; });
  if (entry.find('=') != std::string::npos) env.push_back(entry);
}

}  // namespace

std::vector<std::string> build_environment(const Launch& launch) {
  std::vector<std::string> env;
  if (launch.inherit_env) {
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  } else {
    const char* home = std::getenv("HOME");
    env = {"PATH=/usr/local/bin:/usr/bin:/bin", std::string("HOME=") + (home ? home : "/"),
           // libvterm understands what xterm's 256-colour entry describes.
           "TERM=xterm-256color"};
  }
  for (const auto& entry : launch.env) apply(env, entry);
  return env;
}

std::vector<std::string> build_argv(const Launch& launch) {
  std::vector<std::string> argv{launch.argv0.empty() ? launch.path : launch.argv0};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  return argv;
}

std::string resolve_path(const Launch& launch) {
  if (launch.path.empty() || launch.path.front() == '/') return launch.path;
  return std::filesystem::absolute(launch.path).string();
}

ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFSIGNALED(status)) return signal(WTERMSIG(status));
  return code(WEXITSTATUS(status));
}

std::string ExitStatus::describe() const {
  if (exited()) return "exit code " + std::to_string(value);
  const char* name = ::strsignal(value);
  return "signal " + std::to_string(value) + " (" + (name ? name : "?") + ")";
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) {
  return os << status.describe();
}

}  // namespace e2e
