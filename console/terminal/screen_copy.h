// The screen as the user should see it, kept by a terminal emulator of the
// console's own (libvterm) that reads every byte the console writes. When the
// terminal loses what it showed (a resize, a shell's "clear" while the program
// was suspended), the console draws it again from here.
//
// A redraw is rare and start-up is not: the bytes are kept as they come and
// handed to the emulator, made only then, when a redraw asks for the screen
// or when enough of them have gathered. So a run that never needs a redraw
// pays for the copy with a string of its output, and the emulator's work
// (an erase alone is tens of thousands of instructions) is done at most once
// per byte either way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/encoding/converter.h"

// libvterm's own types; its header stays inside screen_copy.cpp.
struct VTerm;
struct VTermScreen;
struct VTermState;

namespace console {

struct Colour {
  enum class Kind : std::uint8_t { standard, indexed, rgb };
  Kind kind = Kind::standard;  // standard: the terminal's own default colour
  std::uint32_t value = 0;     // the palette index, or 0xRRGGBB
  bool operator==(const Colour&) const = default;
};

// The look of a cell, as SGR sets it.
struct Rendition {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool strike = false;
  Colour foreground;
  Colour background;
  bool operator==(const Rendition&) const = default;
};

struct ScreenCell {
  // Empty for a cell nothing was written to since it was erased.
  std::u32string characters;
  int width = 1;  // 2 for a wide character, 0 for the column its right half takes
  Rendition rendition;
  bool erased() const { return characters.empty() && width == 1; }
  bool operator==(const ScreenCell&) const = default;
};

struct ScreenImage {
  int rows = 0;
  int columns = 0;
  std::vector<ScreenCell> cells;  // row by row
  int cursor_row = 1;             // rows and columns count from 1
  int cursor_column = 1;
  bool cursor_visible = true;
  Rendition pen;  // what the next character written gets
  const ScreenCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column - 1)];
  }
  bool operator==(const ScreenImage&) const = default;
};

class ScreenCopy {
 public:
  ScreenCopy(int rows, int columns);
  ~ScreenCopy();
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  // Bytes as they went to the terminal, in UTF-8.
  void feed(std::string_view utf8);
  // Bytes as they went to a terminal of another encoding (EUC-JP,
  // Shift_JIS), whole characters only, with the converter from that encoding
  // to UTF-8. The copy then holds the characters that terminal shows, which
  // convert back to its encoding, as wide as it shows them: two columns for
  // each character of two bytes or more, half-width katakana aside.
  void feed(std::string_view bytes, Converter& to_utf8);
  ScreenImage image();

 private:
  struct Free {
    void operator()(VTerm* terminal) const;
  };
  struct Callbacks;
  // Makes the emulator if there is none yet and gives it the bytes kept.
  void catch_up();
  // Appends, in UTF-8, the character at the start of bytes, which begins
  // with a byte past ASCII; returns how many bytes it took.
  std::size_t feed_character(std::string_view bytes, Converter& to_utf8);
  // What goes to the emulator for a character that a legacy encoding gives
  // two columns: itself, or a stand-in where libvterm would count it one.
  char32_t two_columns(char32_t character);
  bool one_column_in_libvterm(char32_t character);

  std::unique_ptr<VTerm, Free> terminal_;  // null until first needed
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  std::string unread_;  // fed, not yet given to the emulator
  std::string utf8_;    // reused for each conversion
  // Stand-ins, by the character they stand for, and the characters by
  // stand-in (from kFirstStandIn on).
  std::unordered_map<char32_t, char32_t> stand_ins_;
  std::vector<char32_t> stood_for_;
  std::unique_ptr<VTerm, Free> width_probe_;  // a one-row emulator that measures
};

}  // namespace console
