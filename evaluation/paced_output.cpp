#include "evaluation/paced_output.h"

namespace evaluation {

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

void pause_briefly(console::Console& console) { console.pause(kPauseStepTime); }

}  // namespace evaluation
