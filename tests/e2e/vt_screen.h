// What a person would see: a libvterm screen fed with a program's output.
// Rows and columns are 1-based and count cells, as on the screen.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace e2e {

struct Pos {
  int row = 1;
  int col = 1;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& pos);

// Colour numbers as written by the program: SGR 30-37 give 0-7.
inline constexpr int kDefaultColour = -1;  // no colour set (SGR 39/49/0)

struct Cell {
  std::string text = " ";  // UTF-8; " " for a blank cell, "" for the right half of a wide character
  int width = 1;           // 2 for a wide character, 0 for its right half
  int fg = kDefaultColour;
  int bg = kDefaultColour;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Bytes arriving from the program; partial characters and sequences are
  // kept until the rest arrives.
  void feed(std::string_view bytes);
  void resize(int rows, int cols);

  int rows() const;
  int cols() const;
  // Row as text: a wide character once, blanks as spaces, trailing blanks trimmed.
  std::string row_text(int row) const;
  Cell cell(int row, int col) const;
  Pos cursor() const;
  int bell_count() const;
  // What the terminal sends before a paste (start) or after it: its
  // brackets, where the program asked for them (DECSET 2004), else nothing.
  // Reads libvterm's answer buffer only, which nothing else here reads.
  std::string paste_bracket(bool start) const;
  // First place (reading order) where text stands within one row.
  std::optional<Pos> find_text(std::string_view utf8) const;
  // All rows numbered, plus the cursor; meant for failure messages.
  std::string dump() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
