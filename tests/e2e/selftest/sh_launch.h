// Self-tests drive small /bin/sh scripts in place of the real program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "launch.h"

namespace e2e::selftest {

inline Launch sh(std::string script, std::vector<std::string> env = {}) {
  Launch l;
  l.path = "/bin/sh";
  l.args = {"-c", std::move(script)};
  l.env = std::move(env);
  return l;
}

}  // namespace e2e::selftest
