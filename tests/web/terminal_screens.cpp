// The terminal version's screens, for the browser tests to hold the page
// against: the program runs with its keys on a pipe and its output goes into
// a terminal emulator (libvterm), once for each prefix of the keys, so that
// each screen is the one the program shows while it waits for the next key.
// No timing is involved: the end of the keys ends the program.
//
//   mceval_terminal_screens KEYS...   prints a JSON array, one screen for
//   no keys and one after each argument's keys.
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/browser_host.h"
#include "launch.h"
#include "pipe_run.h"
#include "vt_screen.h"

namespace {

// The page's terminal.
constexpr int kRows = console::kPageRows;
constexpr int kColumns = console::kPageColumns;

void write_json_string(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      constexpr const char* kHex = "0123456789abcdef";
      out << "\\u00" << kHex[byte >> 4] << kHex[byte & 0xF];
    } else {
      out << c;
    }
  }
  out << '"';
}

// One screen: each cell as [text, width, foreground, background], the cursor
// and the bells the terminal sounded on the way.
void write_screen(std::ostream& out, const e2e::VtScreen& screen) {
  out << "{\"cells\":[";
  for (int row = 1; row <= kRows; ++row) {
    out << (row > 1 ? ",[" : "[");
    for (int column = 1; column <= kColumns; ++column) {
      const e2e::Cell cell = screen.cell(row, column);
      out << (column > 1 ? ",[" : "[");
      write_json_string(out, cell.text);
      out << ',' << cell.width << ',' << cell.fg << ',' << cell.bg << ']';
    }
    out << ']';
  }
  const e2e::Pos cursor = screen.cursor();
  out << "],\"cursor\":[" << cursor.row << ',' << cursor.col << "],\"bells\":" << screen.bell_count() << '}';
}

}  // namespace

int main(int argc, char** argv) {
  const e2e::Launch program{.path = MCEVAL_FASTPAUSE_BINARY, .env = {"LANG=C.UTF-8"}};
  std::ostringstream out;
  out << '[';
  std::string keys;
  for (int step = 0; step < argc; ++step) {
    if (step > 0) keys += argv[step];
    const e2e::PipeResult result = e2e::run_with_pipes(program, keys);
    if (result.timed_out || result.status.kind != e2e::ExitStatus::Kind::exited) {
      std::cerr << "the program did not end cleanly after step " << step << '\n';
      return 1;
    }
    e2e::VtScreen screen(kRows, kColumns);
    screen.feed(result.out);
    if (step > 0) out << ',';
    write_screen(out, screen);
  }
  out << "]\n";
  std::cout << out.str();
}
