// A console in memory for the tests and the fuzz targets: keys are taken from a
// script, output is collected byte for byte, and pauses are counted instead
// of slept. Echo is the raw key byte, as a code page 932 console shows it.
// kBreakKey in the script ends the run as the break key would.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/control_bytes.h"

namespace console {

class ScriptedConsole final : public Console {
 public:
  enum class Ending {
    Running,     // the program has not ended
    Program,     // the program called end_program
    BreakKey,    // the break key was taken from the script
    InputEnded,  // a read found the script used up
  };

  explicit ScriptedConsole(std::string keys);

  // Runs a program on this console until it ends. Returns normally only when
  // the program ended; how it ended is in ending().
  void run(const std::function<void(Console&)>& program);

  const std::string& output() const { return output_; }
  // Output offsets at which each pause was made, in order.
  const std::vector<std::size_t>& pauses() const { return pauses_; }
  std::chrono::nanoseconds paused_for() const { return paused_for_; }
  std::size_t keys_taken() const { return next_; }
  std::size_t emits() const { return emits_; }
  Ending ending() const { return ending_; }
  int exit_status() const { return exit_status_; }

 protected:
  void wait_for(std::chrono::nanoseconds duration) override;
  void end_process(int status) override;
  void emit(std::string_view bytes) override;
  int next_key() override;
  void echo(int key) override;

 private:
  struct Ended {};
  [[noreturn]] void end(Ending how, int status);

  std::string keys_;
  std::size_t next_ = 0;
  std::string output_;
  std::vector<std::size_t> pauses_;
  std::chrono::nanoseconds paused_for_{0};
  std::size_t emits_ = 0;
  Ending ending_ = Ending::Running;
  int exit_status_ = -1;
};

}  // namespace console
