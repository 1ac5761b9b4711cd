// The console services the evaluation relies on: screen control by ECMA-48
// sequences, single keystrokes with echo, a short pause, the process exit and
// the CounterTable. Everything here speaks code page 932 bytes; how those
// reach a real screen is the business of the implementation behind it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// A screen text: code page 932 bytes, written unchanged.
using Text = std::string_view;

// The bytes of a text as the integers 0 to 255, without copying it.
class TextBytes {
 public:
  constexpr explicit TextBytes(Text text) : text_(text) {}
  constexpr std::size_t size() const { return text_.size(); }
  constexpr int operator[](std::size_t i) const { return static_cast<unsigned char>(text_[i]); }

 private:
  Text text_;
};

constexpr TextBytes text_to_bytes(Text text) { return TextBytes(text); }

// Typed-ahead keys a console keeps at least; past them further input is
// dropped, so that the break key behind it still acts.
inline constexpr std::size_t kTypedAheadKeys = std::size_t{1} << 20;

inline constexpr int kCounterCells = 32;
// Integer cells that outlive a screen; the evaluation keeps its AnswerTotal
// in cell 0.
using CounterTable = std::array<std::int32_t, kCounterCells>;

class Console {
 public:
  virtual ~Console() = default;
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // A blank screen with the cursor at row 1, column 1.
  void clear_screen();
  void move_cursor(int row, int column);
  void set_text_attribute(int code);
  void write_text(Text text);
  void write_char(int code);
  void new_line();

  // Waits for one keystroke, echoes it at the cursor and returns its byte.
  int read_key();
  // As read_key, but passes over (still echoing) the bytes 0 to 32, 127, 128
  // and 253 to 255.
  int read_nonblank_key();

  // Cells outside 0 to 31 hold nothing: a store is dropped, a fetch gives 0.
  void set_counter(int index, std::int32_t value);
  std::int32_t get_counter(int index) const;

  // Waits without writing or reading anything.
  void pause(std::chrono::nanoseconds duration);
  // Ends the process with the given exit status; never returns.
  [[noreturn]] void end_program(int status);

 protected:
  // Every operation hands its whole output over in one call, so that an
  // implementation can put it on the screen in one piece before returning.
  virtual void emit(std::string_view bytes) = 0;
  // The next keystroke's byte; blocks until there is one.
  virtual int next_key() = 0;
  // Shows a keystroke at the cursor.
  virtual void echo(int key) = 0;
  // Ends the process; must not return.
  virtual void end_process(int status) = 0;
  // Told of every rendition set, for an implementation that must restore it.
  virtual void attribute_changed(int) {}
  // Writes ESC [2J, which on the PC console also put the cursor at row 1,
  // column 1; a console on an ECMA-48 terminal homes the cursor as well.
  virtual void erase_screen();
  // The pause itself.
  virtual void wait_for(std::chrono::nanoseconds duration) = 0;

 private:
  CounterTable counters_{};
};

}  // namespace console
