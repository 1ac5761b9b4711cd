// The summary of a large record file against an awk script that counts the
// same by note, one after the other on the same file: wall time and peak
// memory of each.
//
// Usage: summary_bench PROGRAM [MEGABYTES]
// Writes MEGABYTES (1024 unless given) of records made by the program's own
// writer into a temporary directory, runs "PROGRAM --summary" and awk on it,
// prints one line per figure and removes the file.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "evaluation/diagnosis.h"
#include "records/csv_record.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts each note's evaluations and how many felt each symptom, as the
// summary does; notes with a comma are quoted in the file and split here,
// which costs awk nothing.
constexpr const char* kAwk =
    "BEGIN { FS = \",\" } NR > 1 { n[$2]++; for (i = 3; i <= 7; i++) f[$2, i] += $i; a[$2, $9]++ } "
    "END { for (k in n) { printf \"%s %d\", k, n[k]; for (i = 3; i <= 7; i++) printf \" %d\", f[k, i]; "
    "print \"\" } }";

std::string make_file(const fs::path& path, std::size_t megabytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  std::string chunk = "\xEF\xBB\xBF";
  chunk += records::kHeader;
  chunk += records::kLineEnd;
  const std::vector<std::string> notes = {"rider A, soft tyres", "ライダーＢ", "", "R1 \"cold\" lap", "test 4"};
  std::vector<evaluation::GivenAnswers> evaluations;
  for (std::int64_t code : {10110, 0, 11111, 1011, 11011, 100, 1110}) {
    evaluations.push_back(*evaluation::GivenAnswers::of(code));
  }
  const std::size_t wanted = megabytes << 20U;
  std::size_t written = 0;
  std::time_t moment = 1797743131;
  for (std::size_t i = 0; written < wanted; ++i) {
    chunk += records::format_record(records::local_time(moment + static_cast<std::time_t>(i)), notes[i % notes.size()],
                                    evaluations[i % evaluations.size()]);
    if (chunk.size() < (1U << 20U)) continue;
    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return std::strerror(errno);
    written += chunk.size();
    chunk.clear();
  }
  ::close(fd);
  return "";
}

struct Run {
  double seconds;
  long peak_kib;
  int status;
};

Run run(const std::vector<std::string>& argv, const fs::path& out = "/dev/null") {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)dup2(null, STDOUT_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  (void)wait4(pid, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fprintf(stderr, "usage: summary_bench PROGRAM [MEGABYTES]\n");
    return 2;
  }
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  std::string dir = (fs::temp_directory_path() / "mceval-summary-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path file = fs::path(dir) / "records.csv";
  if (const std::string error = make_file(file, megabytes); !error.empty()) {
    (void)std::fprintf(stderr, "summary_bench: cannot write %s: %s\n", file.c_str(), error.c_str());
    fs::remove_all(dir);
    return 1;
  }
  const auto size = static_cast<double>(fs::file_size(file));
  // Each once before it is timed, so that both read the file from the cache.
  (void)run({"cat", file.string()});
  const fs::path table = fs::path(dir) / "summary.txt";
  const Run ours = run({argv[1], "--summary", file.string()}, table);
  const Run awk = run({"awk", kAwk, file.string()});
  std::printf("summary of %.0f MiB of records: %.2f s (%.0f MiB/s), exit %d (target: no slower than awk)\n",
              size / (1 << 20), ours.seconds, size / (1 << 20) / ours.seconds, ours.status);
  std::printf("awk counting the same by note: %.2f s (%.0f MiB/s), exit %d\n", awk.seconds,
              size / (1 << 20) / awk.seconds, awk.status);
  std::printf("summary / awk, wall time: %.2f (target <= 1)\n", ours.seconds / awk.seconds);
  // The over-all row, for what was counted.
  std::FILE* printed = std::fopen(table.c_str(), "r");
  char row[256];
  while (printed != nullptr && std::fgets(row, sizeof row, printed) != nullptr) {
    if (std::strncmp(row, "all notes", 9) == 0) {
      std::printf("the summary's over-all row: %s", row);
      break;
    }
  }
  if (printed != nullptr) (void)std::fclose(printed);
  std::printf("summary's peak RSS: %ld KiB (target < 16 MiB); awk's: %ld KiB\n", ours.peak_kib, awk.peak_kib);
  fs::remove_all(dir);
  return 0;
}
