#include "console/browser_console.h"

#include <emscripten.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "console/control_bytes.h"
#include "console/ecma48.h"

// The page's side of the console: Module.host, set by the page before the
// program starts (web/page.js). Each wait is an async import, so the program
// is suspended (ASYNCIFY) and the browser is idle until the page resolves it.

// Hands one operation's UTF-8 output to the terminal.
EM_JS(void, mceval_host_write, (const char* bytes, int size),
      { Module.host.write(HEAPU8.slice(bytes, bytes + size)); });

// Waits for the next keystrokes; they come back as malloc'ed UTF-8 bytes,
// their count in *size (a NUL key among them stays a key).
EM_ASYNC_JS(char*, mceval_host_keys, (int* size), {
  const keys = await Module.host.keys();
  const length = lengthBytesUTF8(keys);
  const buffer = _malloc(length + 1);
  stringToUTF8(keys, buffer, length + 1);
  HEAP32[size >> 2] = length;
  return buffer;
});

// Waits the pause; true when the break key came meanwhile.
EM_ASYNC_JS(int, mceval_host_pause, (double milliseconds), { return (await Module.host.pause(milliseconds)) ? 1 : 0; });

// Never comes back: the page drops the program and may start a fresh one.
EM_ASYNC_JS(void, mceval_host_end, (int status), { await Module.host.end(status); });

namespace console {

namespace {

// The page's terminal is UTF-8, like any browser text.
constexpr const char* kPageCodeset = "UTF-8";

}  // namespace

std::unique_ptr<BrowserConsole> BrowserConsole::open(std::string& error) {
  std::optional<Transcoder> transcoder = open_transcoder(kPageCodeset, error);
  if (!transcoder) return nullptr;
  return std::unique_ptr<BrowserConsole>(
      new BrowserConsole(std::move(transcoder->encoder), std::move(transcoder->decoder)));
}

BrowserConsole::BrowserConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder)
    : encoder_(std::move(encoder)), decoder_(std::move(decoder)) {}

void BrowserConsole::erase_screen() { emit(kEraseAndHome); }

void BrowserConsole::wait_for(std::chrono::nanoseconds duration) {
  const double milliseconds = static_cast<double>(duration.count()) / 1e6;
  hand_over_output();
  if (mceval_host_pause(milliseconds) != 0) end_program(0);
}

void BrowserConsole::end_process(int status) {
  hand_over_output();
  mceval_host_end(status);
  // The page never resolves the end; should it ever, nothing may run on.
  std::abort();
}

// What is drawn between two waits reaches the terminal in one write when the
// program waits: nothing could be shown in between anyway, since the page
// draws only once the program has handed the browser back.
void BrowserConsole::emit(std::string_view bytes) { encoder_->encode(bytes, encoded_); }

void BrowserConsole::hand_over_output() {
  if (encoded_.empty()) return;
  mceval_host_write(encoded_.data(), static_cast<int>(encoded_.size()));
  encoded_.clear();
}

// Each batch from the page holds whole keystrokes (the terminal hands a key's
// bytes over together), so nothing is kept back between batches.
int BrowserConsole::next_key() {
  while (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
    int size = 0;
    hand_over_output();
    char* typed = mceval_host_keys(&size);
    decoder_->decode({typed, static_cast<std::size_t>(size)}, keys_);
    decoder_->flush(keys_);
    std::free(typed);
  }
  const int key = static_cast<unsigned char>(keys_[next_key_++]);
  if (key == kBreakKey) end_program(0);
  return key;
}

void BrowserConsole::echo(int key) {
  if (!is_echoed(key)) return;
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

}  // namespace console
