// The whole evaluation driven by arbitrary keys. Checked: it never crashes
// or trips a sanitizer, it ends only in one of its defined ways, what it
// writes is valid UTF-8 on a UTF-8 terminal, and no key makes it write more
// than a screen's worth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/encoding/transcoder.h"
#include "console/scripted_console.h"
#include "evaluation/main_loop.h"
#include "fuzz_support.h"

namespace {

// The most one key can lead to: a whole advice screen, or the table screen,
// plus the return prompt; far below this.
constexpr std::size_t kMostBytesPerKey = 4096;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::ScriptedConsole console(std::string(reinterpret_cast<const char*>(data), size));
  console.run([](console::Console& c) { evaluation::run_evaluation(c); });

  using Ending = console::ScriptedConsole::Ending;
  check(console.ending() != Ending::Running);
  check(console.exit_status() == 0);
  check(console.output().size() <= (console.keys_taken() + 1) * kMostBytesPerKey);
  // The program ends of its own accord only after the farewell, or after a
  // key other than Enter at the next-question prompt.
  if (console.ending() == Ending::Program) {
    const std::string& out = console.output();
    const bool farewell =
        out.size() >= 24 &&
        out.compare(
            out.size() - 24, 24,
            "\x82\x6c\x82\x72\x81\x7c\x82\x63\x82\x6e\x82\x72\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42") == 0;
    // The prompt, 22 bytes, in its rendition, then the one echoed key.
    const std::size_t prompt = out.rfind("\x1b[17;45H\x1b[33m");
    const bool next_question = prompt != std::string::npos && out.size() == prompt + 13 + 22 + 1;
    check(farewell || next_question);
  }

  static std::unique_ptr<console::OutputEncoder> encoder = [] {
    std::string error;
    return console::OutputEncoder::create("UTF-8", error);
  }();
  std::string terminal;
  encoder->encode(console.output(), terminal);
  std::string rest;
  encoder->encode("\r", rest);  // drops a lead byte left waiting by the last echo
  check(fuzz_support::is_valid_utf8(terminal + rest));
  return 0;
}
