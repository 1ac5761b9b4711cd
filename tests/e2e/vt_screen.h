// What a person would see: a libvterm screen fed with a program's output.
// Rows and columns are 1-based and count cells, as on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct Pos {
  int row = 1;
  int col = 1;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& pos);

// Colour numbers as written by the program: SGR 30-37 give 0-7, 90-97 give
// 8-15, 38;5;n gives n. Bold does not shift the number.
inline constexpr int kDefaultColour = -1;  // no colour set (SGR 39/49/0)
inline constexpr int kRgbColour = -2;      // 24-bit colour; see fg_rgb/bg_rgb

struct Cell {
  std::string text = " ";  // UTF-8; " " for a blank cell, "" for the right half of a wide character
  int width = 1;           // 2 for a wide character, 0 for its right half
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  std::uint32_t fg_rgb = 0;  // 0xRRGGBB when fg == kRgbColour
  std::uint32_t bg_rgb = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;  // fg/bg are reported as set, not swapped
};

// Keys whose bytes depend on the modes the program set (e.g. cursor keys in
// application mode send ESC O A instead of ESC [ A); the emulator encodes them.
enum class Key {
  up, down, left, right, enter, tab, backspace, escape,
  home, end, page_up, page_down, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(VtScreen&&) noexcept;
  VtScreen& operator=(VtScreen&&) noexcept;

  // Bytes arriving from the program.
  void feed(std::string_view bytes);
  // Where the terminal's own bytes go: answers to queries (cursor position,
  // device attributes) and encoded keys. Without a sink they are dropped.
  void set_reply_sink(std::function<void(std::string_view)> sink);
  void press(Key key);
  void resize(int rows, int cols);

  int rows() const;
  int cols() const;
  // Row as text: a wide character once, blanks as spaces, trailing blanks trimmed.
  std::string row_text(int row) const;
  Cell cell(int row, int col) const;
  Pos cursor() const;
  bool cursor_visible() const;
  bool alt_screen() const;
  const std::string& title() const;
  int bell_count() const;
  // First place (reading order) where text stands within one row.
  std::optional<Pos> find_text(std::string_view utf8) const;
  // Lines scrolled off the top, oldest first, trimmed like row_text.
  const std::vector<std::string>& scrollback() const;
  // All rows numbered, plus the cursor; meant for failure messages.
  std::string dump() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
