// mceval: the handling and stability evaluation for a motorcycle test team.
// The dialogue itself reads no arguments and no settings; the command line
// only asks for this help or the version, which are answered before the
// console is set up, so that neither touches the terminal.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal_console.h"
#include "evaluation/main_loop.h"

#ifndef MCEVAL_VERSION
#error "MCEVAL_VERSION is set by the build, from the project's version"
#endif

namespace {

constexpr int kUsageError = 2;
// The terminal could not be set up, or what was printed did not get out.
constexpr int kFailure = 1;

// Plain ASCII, so that it reads the same under every locale, and no line
// wider than the 80 columns the dialogue needs anyway.
constexpr std::string_view kUsage =
    "Usage: mceval [--help | --version]\n"
    "\n"
    "An evaluation aid for a motorcycle test team judging handling and\n"
    "stability. After a run the rider answers five yes/no questions on a\n"
    "full-screen Japanese console; the answers pick one advice screen that names\n"
    "the part group most likely at fault and what to measure, adjust or test\n"
    "again.\n"
    "\n"
    "Keys (half-width, taken at once, no Enter needed):\n"
    "  1       at the menu: the symptom-versus-part table; there n goes on to\n"
    "          the questions, any other key back to the menu\n"
    "  2       at the menu: the rider's evaluation, five questions\n"
    "  3       at the menu: leave the program\n"
    "  1 / 0   answer a question: felt / not felt; any other answer gives the\n"
    "          questionnaire up\n"
    "  Enter   go on to the next question; any other key there ends the program\n"
    "  m       after the advice: back to the menu\n"
    "  Ctrl-C  end the program at once, at any moment\n"
    "\n"
    "Terminal: at least 80 columns by 25 rows, ANSI (ECMA-48) control sequences\n"
    "and a font with Japanese glyphs. The output is UTF-8, or Shift_JIS or EUC-JP\n"
    "when the locale (LC_ALL, LC_CTYPE, LANG) names that codeset.\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the program was left (menu 3, Ctrl-C, the end of its input, a key\n"
    "     other than Enter before the next question), or --help or --version\n"
    "  1  the terminal could not be set up, or its output went away\n"
    "  2  an argument it does not know\n"
    "\n"
    "More in the manual: man mceval\n";

constexpr std::string_view kVersion = "mceval " MCEVAL_VERSION "\n";

// Writes all of text to standard output; false when it did not get there.
bool print(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// An argument is shown as typed where it is printable ASCII and as \xHH
// otherwise, so that no byte of it can act on the terminal.
std::string shown(std::string_view argument) {
  std::string out;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      char escaped[5];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

int refuse(std::string_view argument, std::string_view what) {
  (void)std::fprintf(stderr, "mceval: %.*s '%s'; 'mceval --help' lists what it takes\n", static_cast<int>(what.size()),
                     what.data(), shown(argument).c_str());
  return kUsageError;
}

// What the command line asks for, when it asks for more than the dialogue:
// the exit status it ends with.
int answer_command_line(int argc, char** argv) {
  const std::string_view argument = argv[1];
  if (argument != "--help" && argument != "--version") return refuse(argument, "unknown argument");
  if (argc > 2) return refuse(argv[2], "unexpected argument");
  if (print(argument == "--help" ? kUsage : kVersion)) return 0;
  (void)std::fprintf(stderr, "mceval: cannot write to standard output\n");
  return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return answer_command_line(argc, argv);
  std::string error;
  std::unique_ptr<console::TerminalConsole> terminal = console::TerminalConsole::open(error);
  if (!terminal) {
    // Nothing more can be done if even this cannot be written.
    (void)std::fprintf(stderr, "mceval: %s\n", error.c_str());
    return kFailure;
  }
  evaluation::run_evaluation(*terminal);
}
