// Timing and system figures of the shipped program on a pseudo-terminal:
// what the pauses cost beyond themselves, CPU while waiting and while typing
// out, echo latency, start-up and peak memory against the floor program, and
// write calls per console operation.
//
// Usage: pty_bench PROGRAM SHORT_PAUSE_PROGRAM FLOOR_PROGRAM
// Prints one line per figure: name: value unit (target ...).
//
// It drives the program with a bare pseudo-terminal of its own rather than
// the end-to-end harness: no terminal emulator stands between a key and its
// timing.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/scripted_console.h"
#include "evaluation/main_loop.h"
#include "evaluation/paced_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kMenuPromptEnd = "\xe5\x85\xa5\xe5\x8a\x9b ";  // "入力 ", the end of the menu prompt
// "戻ります。", the end of the return prompt and of nothing before it.
const std::string kReturnPromptEnd = "\xe6\x88\xbb\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82";
const std::string kEvaluation = "21\r0\r1\r1\r0";  // menu "2" and five answers

class Program {
 public:
  explicit Program(const char* path) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("LANG", "C.UTF-8", 1);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
  }
  ~Program() {
    if (pid_ > 0) end();
    close(master_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Kills the program and returns its peak resident memory in KiB, as the
  // kernel accounts it when the process ends.
  long end() {
    kill(pid_, SIGKILL);
    rusage usage{};
    wait4(pid_, nullptr, 0, &usage);
    pid_ = -1;
    return usage.ru_maxrss;
  }
  void send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::exit(1);
  }
  // Reads until the output so far ends with the text; false after timeout.
  bool read_until(const std::string& end, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (!output_.ends_with(end)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }
  // Reads until a byte is there; returns when it came.
  Clock::time_point read_some() {
    pollfd ready{master_, POLLIN, 0};
    poll(&ready, 1, 10000);
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    const auto now = Clock::now();
    if (count > 0) output_.append(buffer, static_cast<std::size_t>(count));
    return now;
  }
  void forget_output() { output_.clear(); }
  const std::string& output() const { return output_; }

  // Nanoseconds this process has run on a CPU.
  long long cpu_ns() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    stat >> ns;
    return ns;
  }
  long long write_calls() const {
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value) {
      if (name == "syscw:") return value;
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The same keys through the in-memory console: how many pauses and output
// operations the program makes for them.
std::unique_ptr<console::ScriptedConsole> scripted_run(const std::string& keys) {
  auto console = std::make_unique<console::ScriptedConsole>(keys);
  console->run([](console::Console& c) { evaluation::run_evaluation(c); });
  return console;
}

struct Startup {
  double ms;      // from before the fork to the complete menu prompt read
  long peak_kib;  // peak resident memory, ended at the prompt
  std::string output;
};

Startup start_once(const char* path) {
  const auto start = Clock::now();
  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  const double elapsed = ms(Clock::now() - start);
  std::string output = program.output();
  return {elapsed, program.end(), std::move(output)};
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The program and the floor started by turns, which of them first
// alternating, so that both meet the same machine. The ratio is the median
// of the pairs' ratios: a pair shares the moment's load, however busy the
// machine is over the whole run.
void startup_against_floor(const char* path, const char* floor_path) {
  constexpr int kRuns = 201;
  std::vector<double> ours_ms, floor_ms, ratios;
  std::vector<long> ours_kib, floor_kib;
  bool same_bytes = true;
  for (int i = 0; i < kRuns; ++i) {
    const bool ours_first = i % 2 == 0;
    const Startup first = start_once(ours_first ? path : floor_path);
    const Startup second = start_once(ours_first ? floor_path : path);
    const Startup& ours = ours_first ? first : second;
    const Startup& floor = ours_first ? second : first;
    ours_ms.push_back(ours.ms);
    floor_ms.push_back(floor.ms);
    ratios.push_back(ours.ms / floor.ms);
    ours_kib.push_back(ours.peak_kib);
    floor_kib.push_back(floor.peak_kib);
    same_bytes = same_bytes && ours.output == floor.output;
  }
  const double ours = median(ours_ms);
  const double floor = median(floor_ms);
  std::printf("start-up to the complete menu prompt, median of %d: %.2f ms (target < 5 ms)\n", kRuns, ours);
  std::printf(
      "start-up against the floor, medians of %d interleaved: ours %.3f ms, floor %.3f ms, ratio %.3f "
      "(target <= 1.15)\n",
      kRuns, ours, floor, median(ratios));
  std::printf("peak RSS up to the menu prompt, median: ours %ld KiB, floor %ld KiB (target: ours <= 2048 KiB)\n",
              median(ours_kib), median(floor_kib));
  std::printf("the floor wrote the same bytes up to the menu prompt: %s (target: yes)\n", same_bytes ? "yes" : "no");
}

void idle_cpu(const char* path) {
  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  const long long before = program.cpu_ns();
  sleep(5);
  std::printf("CPU while waiting 5 s for a key: %.3f ms (target 0 ms)\n", (program.cpu_ns() - before) / 1e6);
}

void evaluation_run(const char* path) {
  const auto run = scripted_run(kEvaluation);
  const console::ScriptedConsole& plan = *run;
  const double pause_ms = std::chrono::duration<double, std::milli>(evaluation::kPauseStepTime).count();

  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  const long long cpu_before = program.cpu_ns();
  const auto start = Clock::now();
  program.send(kEvaluation);  // typed ahead: the program runs through without waiting
  if (!program.read_until(kReturnPromptEnd)) std::exit(1);
  const double wall = ms(Clock::now() - start);
  const double cpu = (program.cpu_ns() - cpu_before) / 1e6;
  const long long writes = program.write_calls();
  // The clock stops when the return prompt's last byte is seen, before the
  // pause that follows it: one pause fewer has passed than the run makes.
  const std::size_t pauses_passed = plan.pauses().size() - 1;
  const double paused = static_cast<double>(pauses_passed) * pause_ms;

  std::printf("pacing overhead, wall time / (%zu pauses x %.0f ms): %.4f (target <= 1.02)\n", pauses_passed, pause_ms,
              wall / paused);
  std::printf("CPU over wall time while typing out questions and advice: %.3f %% (target < 2 %%)\n",
              100.0 * cpu / wall);
  std::printf(
      "write calls for one evaluation: %lld for %zu console operations, %zu bytes (target: no more writes "
      "than operations, never one per byte)\n",
      writes, plan.emits(), plan.output().size());
}

void echo_latency(const char* path) {
  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  std::vector<double> latencies;
  for (int i = 0; i < 1000; ++i) {
    program.forget_output();
    const auto sent = Clock::now();
    program.send("x");
    auto echoed = program.read_some();
    while (program.output().find('x') == std::string::npos) echoed = program.read_some();
    latencies.push_back(ms(echoed - sent));
    if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("echo latency, key written to echo read, p50 over 1,000 keys: %.3f ms\n", latencies[499]);
  std::printf("echo latency, key written to echo read, p99 over 1,000 keys: %.3f ms (target p99 < 1 ms)\n",
              latencies[989]);
}

// A figure of /proc/PID/status in KiB: VmRSS (resident now) or VmHWM (the
// most it ever was).
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

// The most memory the program has held, at the first menu and after a whole
// evaluation (whose screens all pass through the console's copy).
void peak_memory(const char* path) {
  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  const long at_menu = status_kib(program.pid(), "VmHWM");
  program.send(kEvaluation);
  if (!program.read_until(kReturnPromptEnd)) std::exit(1);
  std::printf("peak RSS at the first menu prompt / after a whole evaluation: %ld / %ld KiB\n", at_menu,
              status_kib(program.pid(), "VmHWM"));
}

// 10,000 cycles through the real program (the build with the short pause):
// each cycle gives up a questionnaire at question 1 and goes back with "m";
// every hundredth is a whole evaluation. Every key must be taken (each cycle
// must end at a menu prompt), and memory must stay flat.
void soak(const char* path) {
  constexpr int kCycles = 10000;
  Program program(path);
  if (!program.read_until(kMenuPromptEnd)) std::exit(1);
  long rss_at_100 = 0;
  int completed = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    program.forget_output();
    program.send(cycle % 100 == 0 ? kEvaluation + "m" : std::string("2xm"));
    if (!program.read_until(kMenuPromptEnd, 10s)) break;
    ++completed;
    if (cycle == 100) rss_at_100 = resident_kib(program.pid());
  }
  const long rss_at_end = resident_kib(program.pid());
  const bool menu_intact = program.output().find("\xef\xbc\xad\xef\xbc\xaf\xef\xbc\xb4\xef\xbc\xaf\xef\xbc\xb2") !=
                           std::string::npos;  // "ＭＯＴＯＲ" of the last menu drawn
  std::printf("soak: %d of %d cycles each ended at the menu prompt (target: all, no key lost)\n", completed, kCycles);
  std::printf("soak: resident memory after 100 and %d cycles: %ld and %ld KiB (target: the same)\n", kCycles,
              rss_at_100, rss_at_end);
  std::printf("soak: menu intact at the end: %s (target: yes)\n", menu_intact ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pty_bench PROGRAM SHORT_PAUSE_PROGRAM FLOOR_PROGRAM\n");
    return 2;
  }
  startup_against_floor(argv[1], argv[3]);
  peak_memory(argv[1]);
  echo_latency(argv[1]);
  evaluation_run(argv[1]);
  idle_cpu(argv[1]);
  soak(argv[2]);
  return 0;
}
