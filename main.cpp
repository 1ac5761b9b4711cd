// mceval: the handling and stability evaluation for a motorcycle test team.
// The dialogue itself reads no arguments and no settings; the command line
// asks for this help or the version, which are answered before the console
// is set up, so that neither touches the terminal, for a record of each
// evaluation, whose file and note are checked before anything is drawn, or
// for a summary of record files, which never sets the console up at all.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/encoding/locale_codeset.h"
#include "console/exit_status.h"
#include "console/terminal/terminal_mode.h"
#include "console/terminal_console.h"
#include "evaluation/main_loop.h"
#include "records/file_record_keeper.h"
#include "records/note.h"
#include "records/record_file.h"
#include "records/shown_name.h"
#include "records/summary_command.h"

#ifndef MCEVAL_VERSION
#error "MCEVAL_VERSION is set by the build, from the project's version"
#endif

namespace {

using console::kExitFailure;
using console::kExitRefused;

// Plain ASCII, so that it reads the same under every locale, and no line
// wider than the 80 columns the dialogue needs anyway.
constexpr std::string_view kUsage =
    "Usage: mceval [--help | --version]\n"
    "       mceval [--record FILE] [--note TEXT]\n"
    "       mceval --summary FILE...\n"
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
    "  --help         print this text and exit\n"
    "  --version      print the version and exit\n"
    "  --record FILE  append each evaluation's answers and advice to FILE (CSV)\n"
    "  --note TEXT    the note written with each of those records\n"
    "  --summary FILE...\n"
    "                 print, for each note in the record FILEs, the number of\n"
    "                 evaluations, how many felt each symptom (q1 to q5) and\n"
    "                 the advice given, most often first; then exit\n"
    "\n"
    "Summary, for example:\n"
    "    note       evaluations  q1  q2  q3  q4  q5\n"
    "    rider A              3   2   0   1   3   0\n"
    "    (no note)            1   0   0   0   0   0\n"
    "    ------------------------------------------\n"
    "    all notes            4   2   0   1   3   0\n"
    "\n"
    "    rider A\n"
    "      2  (the first line of an advice screen)\n"
    "      1  (another one)\n"
    "    ...\n"
    "\n"
    "Exit status:\n"
    "  0  the program was left (menu 3, Ctrl-C, the end of its input, a key\n"
    "     other than Enter before the next question), or --help, --version or\n"
    "     --summary was answered\n"
    "  1  the terminal could not be set up, its output went away (a closed\n"
    "     pipe too), reading or waiting for its input failed, a record could\n"
    "     not be written, or a line of a summarised FILE was not a record (it\n"
    "     is left out and named); one line on standard error says which\n"
    "  2  an argument it does not know, a FILE or TEXT it cannot take, or\n"
    "     --note without --record\n"
    "\n"
    "More in the manual: man mceval\n";

constexpr std::string_view kVersion = "mceval " MCEVAL_VERSION "\n";

// Writes all of text to standard output; false when it did not get there.
bool print(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The argument is quoted with every byte but printable ASCII escaped, so
// that no byte of it can act on the terminal.
int refuse(std::string_view argument, std::string_view what) {
  (void)std::fprintf(stderr, "mceval: %.*s '%s'; 'mceval --help' lists what it takes\n", static_cast<int>(what.size()),
                     what.data(), records::shown_ascii(argument).c_str());
  return kExitRefused;
}

bool asks_to_answer(std::string_view argument) { return argument == "--help" || argument == "--version"; }

// A summary only reads records: it takes no option of the ones that make them.
constexpr std::string_view kSummary = "--summary";

// --help or --version: the exit status it ends with.
int answer_command_line(int argc, char** argv) {
  const std::string_view argument = argv[1];
  if (argc > 2) return refuse(argv[2], "unexpected argument");
  if (print(argument == "--help" ? kUsage : kVersion)) return console::kExitSuccess;
  (void)std::fprintf(stderr, "mceval: cannot write to standard output\n");
  return kExitFailure;
}

struct RecordOptions {
  std::optional<std::string> file;
  std::optional<std::string> note;
};

// --record FILE and --note TEXT, each at most once, in any order; the exit
// status when they are refused.
std::optional<int> read_record_options(int argc, char** argv, RecordOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::optional<std::string>* value = nullptr;
    if (argument == "--record") {
      value = &options.file;
    } else if (argument == "--note") {
      value = &options.note;
    } else if (argument == kSummary) {
      return refuse(argument, "--record and --note cannot be given with");
    } else {
      return refuse(argument, asks_to_answer(argument) ? "unexpected argument" : "unknown argument");
    }
    if (*value) return refuse(argument, "repeated option");
    if (i + 1 == argc) return refuse(argument, "a value is missing after");
    *value = argv[++i];
  }
  return std::nullopt;
}

// --summary FILE...: every argument after it is a file, but for the two
// record options, which a summary cannot take.
int summarise(int argc, char** argv, const std::string& codeset) {
  if (argc == 2) return refuse(argv[1], "a file is missing after");
  std::vector<records::SummaryFile> files;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--record" || argument == "--note") return refuse(argument, "--summary cannot be given with");
    records::SummaryFile& file = files.emplace_back();
    file.path = argv[i];
    file.shown = '\'';
    file.shown += records::shown_name(argument, codeset);
    file.shown += '\'';
  }
  return records::print_summary(files, codeset);
}

int refuse_records(const std::string& why) {
  (void)std::fprintf(stderr, "mceval: %s\n", why.c_str());
  return kExitRefused;
}

// The moment a record is stamped with. The test build can be given a fixed
// one (seconds since the epoch), so that its records can be compared byte
// for byte; the shipped program always takes the clock's.
std::time_t record_time() {
#ifdef MCEVAL_FIXED_RECORD_TIME
  if (const char* fixed = std::getenv("MCEVAL_RECORD_TIME")) return static_cast<std::time_t>(std::atoll(fixed));
#endif
  return std::time(nullptr);
}

// The record keeper the options ask for, or the exit status when the file
// or the note cannot be taken; nothing has been drawn then.
std::optional<int> open_records(const RecordOptions& options, const std::string& codeset,
                                std::unique_ptr<evaluation::RecordKeeper>& keeper) {
  // A note with nowhere to go would be taken without a word.
  if (options.note && !options.file) return refuse("--note", "no --record for");
  std::string error;
  std::string note;
  if (options.note) {
    std::optional<std::string> utf8 = records::note_as_utf8(*options.note, codeset, error);
    if (!utf8) return refuse_records(error);
    note = std::move(*utf8);
  }
  if (!options.file) return std::nullopt;
  std::string file_shown = "'";
  file_shown += records::shown_name(*options.file, codeset);
  file_shown += '\'';
  std::unique_ptr<records::RecordFile> file =
      records::RecordFile::open(*options.file, error, records::RecordFile::kLockPatience, note);
  if (!file) return refuse_records("cannot record to " + file_shown + ": " + error);
  // The terminal's end says what was lost, once it is put back.
  keeper = std::make_unique<records::FileRecordKeeper>(std::move(file), file_shown, std::move(note), record_time,
                                                       console::terminal_mode::set_parting_words,
                                                       console::terminal_mode::kPartingWordsSize);
  return std::nullopt;
}

// A closed pipe (the output, a FIFO record file whose reader went away) and
// a file size limit make a write fail, which the program says and answers
// with its status; as signals they would end it without a word.
void take_write_failures_as_errors() {
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

// Standard input or output not open at all: the program cannot run. A
// descriptor left free would be the next file the program opens (the record
// file's), and the dialogue would be read from it or written into it.
// Standard error is given /dev/null instead, so that nothing lands there.
std::optional<int> refuse_closed_standard_descriptors() {
  const auto closed = [](int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; };
  if (closed(STDIN_FILENO) || closed(STDOUT_FILENO)) {
    const bool input = closed(STDIN_FILENO);
    if (!closed(STDERR_FILENO)) {
      (void)std::fprintf(stderr, "mceval: cannot %s: %s\n", input ? "read standard input" : "write to standard output",
                         std::strerror(EBADF));
    }
    return kExitFailure;
  }
  if (closed(STDERR_FILENO) && open("/dev/null", O_WRONLY | O_CLOEXEC) != STDERR_FILENO) return kExitFailure;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  take_write_failures_as_errors();
  if (argc > 1 && asks_to_answer(argv[1])) return answer_command_line(argc, argv);
  if (argc > 1 && argv[1] == kSummary) return summarise(argc, argv, console::locale_codeset());
  RecordOptions options;
  if (const std::optional<int> refused = read_record_options(argc, argv, options)) return *refused;
  if (const std::optional<int> closed = refuse_closed_standard_descriptors()) return *closed;
  // Found once the standard descriptors are known to be open: the
  // converter it tries may open files of its own.
  const std::string codeset = console::locale_codeset();
  std::unique_ptr<evaluation::RecordKeeper> keeper;
  if (const std::optional<int> refused = open_records(options, codeset, keeper)) return *refused;
  std::string error;
  std::unique_ptr<console::TerminalConsole> terminal = console::TerminalConsole::open(codeset, error);
  if (!terminal) {
    // Nothing more can be done if even this cannot be written.
    (void)std::fprintf(stderr, "mceval: %s\n", error.c_str());
    return kExitFailure;
  }
  evaluation::run_evaluation(*terminal, keeper ? *keeper : evaluation::no_records());
}
