// The console in a web page: the one place that knows the page. Output goes
// to the page's terminal as UTF-8, keys come from it as UTF-8, and every wait
// (a key, a pause, the end) gives control back to the browser until the page
// wakes the program again, so that nothing polls.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/encoding/transcoder.h"

namespace console {

class BrowserConsole final : public Console {
 public:
  // Null, with the reason in error, when the conversions cannot be set up.
  static std::unique_ptr<BrowserConsole> open(std::string& error);

 protected:
  void erase_screen() override;
  void wait_for(std::chrono::nanoseconds duration) override;
  // Tells the page the program has ended and waits for ever: the screen
  // stays as it is, and only a fresh start runs the program again.
  void end_process(int status) override;
  void emit(std::string_view bytes) override;
  int next_key() override;
  void echo(int key) override;

 private:
  BrowserConsole(std::unique_ptr<OutputEncoder> encoder, std::unique_ptr<KeyDecoder> decoder);
  // Writes the output kept since the last wait, before the next one.
  void hand_over_output();

  std::unique_ptr<OutputEncoder> encoder_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::string encoded_;  // output since the last wait, as UTF-8
  std::string keys_;     // keys decoded but not yet taken, oldest first
  std::size_t next_key_ = 0;
};

}  // namespace console
