// A console for measuring: it plays one evaluation's keys over and over,
// counts what the program writes instead of keeping it, and notes the
// deepest stack seen at any console call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"

namespace bench {

class CycleConsole final : public console::Console {
 public:
  struct Ended {};

  explicit CycleConsole(std::string cycle_keys) : keys_(std::move(cycle_keys)) {}

  // Where the stack is measured from: set it in the frame that runs the loop.
  void set_stack_base(const void* base) { stack_base_ = reinterpret_cast<std::uintptr_t>(base); }
  std::size_t deepest_stack() const { return deepest_; }
  std::size_t bytes_written() const { return bytes_; }
  std::size_t output_operations() const { return emits_; }
  std::size_t pauses() const { return pauses_; }

 protected:
  void wait_for(std::chrono::nanoseconds) override {
    note_stack();
    ++pauses_;
  }
  void end_process(int) override { throw Ended{}; }
  void emit(std::string_view bytes) override {
    note_stack();
    bytes_ += bytes.size();
    ++emits_;
  }
  int next_key() override {
    note_stack();
    const int key = static_cast<unsigned char>(keys_[taken_ % keys_.size()]);
    ++taken_;
    return key;
  }
  void echo(int) override { ++emits_; }

 private:
  void note_stack() {
    const char here = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(&here);
    if (stack_base_ > address && stack_base_ - address > deepest_) deepest_ = stack_base_ - address;
  }

  std::string keys_;
  std::uintptr_t stack_base_ = 0;
  std::size_t deepest_ = 0;
  std::size_t bytes_ = 0;
  std::size_t emits_ = 0;
  std::size_t pauses_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace bench
