// mceval: the handling and stability evaluation for a motorcycle test team.
// The program reads no arguments and no settings; everything it does is the
// dialogue on the console.

#include <cstdio>
#include <memory>
#include <string>

#include "console/terminal_console.h"
#include "evaluation/main_loop.h"

int main() {
  std::string error;
  std::unique_ptr<console::TerminalConsole> terminal = console::TerminalConsole::open(error);
  if (!terminal) {
    // Nothing more can be done if even this cannot be written.
    (void)std::fprintf(stderr, "mceval: %s\n", error.c_str());
    return 1;
  }
  evaluation::run_evaluation(*terminal);
}
