#include "evaluation/paced_output.h"

namespace evaluation {

// How long one count of the pause takes. The count ran on the machine's own
// speed; a fixed time per count gives the same effect on any machine. At
// 15 microseconds a count, a step pauses 15 ms: a line of 35 full-width
// characters types itself out in about half a second, slow enough to be seen
// growing and quick enough not to keep the rider waiting. A test build may
// shorten it at compile time; the shipped program has no way to change it.
#ifndef MCEVAL_PAUSE_COUNT_NANOSECONDS
#define MCEVAL_PAUSE_COUNT_NANOSECONDS 15000
#endif
constexpr std::chrono::nanoseconds kPauseCountTime{MCEVAL_PAUSE_COUNT_NANOSECONDS};
constexpr std::chrono::nanoseconds kPauseStep = kPauseSteps * kPauseCountTime;
static_assert(kPauseStep <= std::chrono::milliseconds(25));
const std::chrono::nanoseconds kPauseStepTime = kPauseStep;

void write_paced(console::Console& console, int attribute, int row, int column, console::Text text) {
  const console::TextBytes bytes = console::text_to_bytes(text);
  console.set_text_attribute(attribute);
  console.move_cursor(row, column);
  // Pairs are taken by position, not by character: a text that starts with a
  // half-width character has its double-byte characters split across steps,
  // and the console joins them again.
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    console.write_char(bytes[i]);
    console.write_char(bytes[i + 1]);
    pause_briefly(console);
  }
  if (i < bytes.size()) {
    console.write_char(bytes[i]);
    pause_briefly(console);
  }
}

void pause_briefly(console::Console& console) { console.pause(kPauseStep); }

}  // namespace evaluation
