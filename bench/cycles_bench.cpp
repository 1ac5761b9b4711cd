// Memory and stack over many full cycles (menu, questionnaire, advice, "m")
// through an in-memory console, pauses counted and not slept.
//
// Prints one line per figure: name: value unit (target ...).
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>

#include "cycle_console.h"
#include "evaluation/main_loop.h"

namespace {

std::size_t heap_in_use() { return mallinfo2().uordblks; }

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  // One whole evaluation: choice 2, five answers with Enter between, then "m".
  bench::CycleConsole console("21\r0\r1\r1\r0m");
  const char base = 0;
  console.set_stack_base(&base);

  struct Mark {
    long cycles;
    std::size_t heap;
    long rss;
    std::size_t stack;
  };
  Mark marks[3];
  int next_mark = 0;
  const long mark_at[] = {1, 1000, 100000};

  long cycles = 0;
  evaluation::Screen screen = evaluation::Screen::Start;
  // The same loop as run_evaluation, with a look at the end of each cycle.
  while (next_mark < 3) {
    screen = evaluation::run_screen(console, screen);
    if (screen == evaluation::Screen::Start) {
      ++cycles;
      if (cycles == mark_at[next_mark]) {
        marks[next_mark] = {cycles, heap_in_use(), peak_rss_kib(), console.deepest_stack()};
        ++next_mark;
      }
    }
  }

  for (const Mark& m : marks) {
    std::printf("heap in use after %ld cycles: %zu bytes (target: no growth from 1,000 to 100,000)\n", m.cycles,
                m.heap);
  }
  for (const Mark& m : marks) {
    std::printf("peak RSS after %ld cycles: %ld KiB (target: no growth from 1,000 to 100,000)\n", m.cycles, m.rss);
  }
  for (const Mark& m : marks) {
    std::printf("deepest stack after %ld cycles: %zu bytes (target: the same after 1 and 100,000)\n", m.cycles,
                m.stack);
  }
  std::printf("heap growth from 1,000 to 100,000 cycles: %lld bytes (target 0)\n",
              static_cast<long long>(marks[2].heap) - static_cast<long long>(marks[1].heap));
  std::printf("stack growth from 1 to 100,000 cycles: %lld bytes (target 0)\n",
              static_cast<long long>(marks[2].stack) - static_cast<long long>(marks[0].stack));
  std::printf("console output per cycle: %zu bytes in %zu operations, %zu pauses\n",
              console.bytes_written() / static_cast<std::size_t>(cycles),
              console.output_operations() / static_cast<std::size_t>(cycles),
              console.pauses() / static_cast<std::size_t>(cycles));
  return 0;
}
