#include "console/browser_console.h"

#include <optional>
#include <utility>

#include "console/browser_host.h"
#include "console/control_bytes.h"
#include "console/ecma48.h"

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
  host::pause(milliseconds);
}

void BrowserConsole::end_process(int status) {
  hand_over_output();
  host::end(status);
}

// What is drawn between two waits reaches the terminal in one write when the
// program waits: nothing could be shown in between anyway, since the page
// draws only once the program has handed the browser back.
void BrowserConsole::emit(std::string_view bytes) { encoder_->encode(bytes, encoded_); }

void BrowserConsole::hand_over_output() {
  if (encoded_.empty()) return;
  host::write(encoded_);
  encoded_.clear();
}

// Each batch from the page holds whole keystrokes (the terminal hands a key's
// bytes over together), so nothing is kept back between batches.
int BrowserConsole::next_key() {
  while (next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
    hand_over_output();
    decoder_->decode(host::keys(), keys_);
    decoder_->flush(keys_);
  }
  // Never the break key: the page ends the run itself (browser_host.h).
  return static_cast<unsigned char>(keys_[next_key_++]);
}

void BrowserConsole::echo(int key) {
  if (!is_echoed(key)) return;
  const char byte = static_cast<char>(key);
  emit({&byte, 1});
}

}  // namespace console
