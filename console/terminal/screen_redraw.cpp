#include "console/terminal/screen_redraw.h"

#include <algorithm>
#include <cstdio>

namespace console {

namespace {

void append_number(std::string& out, unsigned value) {
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  out.append(digits, static_cast<std::size_t>(length));
}

void move_to(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, static_cast<unsigned>(row));
  out += ';';
  append_number(out, static_cast<unsigned>(column));
  out += 'H';
}

// base is 30 for the foreground, 40 for the background.
void append_colour(std::string& out, const Colour& colour, unsigned base) {
  switch (colour.kind) {
    case Colour::Kind::standard:
      return;
    case Colour::Kind::indexed:
      out += ';';
      if (colour.value < 8) {
        append_number(out, base + colour.value);
      } else if (colour.value < 16) {
        append_number(out, base + 60 + colour.value - 8);
      } else {
        append_number(out, base + 8);
        out += ";5;";
        append_number(out, colour.value);
      }
      return;
    case Colour::Kind::rgb:
      out += ';';
      append_number(out, base + 8);
      out += ";2;";
      append_number(out, colour.value >> 16);
      out += ';';
      append_number(out, (colour.value >> 8) & 0xFF);
      out += ';';
      append_number(out, colour.value & 0xFF);
      return;
  }
}

// One SGR from the normal rendition up, so that nothing of the one before
// stays.
void append_rendition(std::string& out, const Rendition& rendition) {
  out += "\x1b[0";
  if (rendition.bold) out += ";1";
  if (rendition.italic) out += ";3";
  if (rendition.underline) out += ";4";
  if (rendition.blink) out += ";5";
  if (rendition.reverse) out += ";7";
  if (rendition.strike) out += ";9";
  append_colour(out, rendition.foreground, 30);
  append_colour(out, rendition.background, 40);
  out += 'm';
}

class Drawing {
 public:
  Drawing(const ScreenImage& image, WindowSize window, const CharacterEncoder& encode, const Rendition& blank)
      : image_(image),
        window_(window),
        rows_(std::min(window.rows, image.rows)),
        columns_(std::min(window.columns, image.columns)),
        encode_(encode),
        blank_(blank),
        current_(blank) {}

  std::string draw() {
    append_rendition(out_, current_);
    for (int row = 1; row <= rows_; ++row) draw_row(row);
    if (window_.rows > rows_) {
      move_to(out_, rows_ + 1, 1);
      take(blank_);
      out_ += "\x1b[J";
    }
    move_to(out_, std::min(image_.cursor_row, window_.rows), std::min(image_.cursor_column, window_.columns));
    // What ran while the program was stopped may have hidden the cursor.
    out_ += image_.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
    take(image_.pen);
    return std::move(out_);
  }

 private:
  void draw_row(int row) {
    // The erased cells at the end of the row, all of one rendition, are
    // erased again rather than written.
    const Rendition tail = columns_ > 0 ? image_.at(row, columns_).rendition : Rendition{};
    int last = columns_;
    while (last > 0 && image_.at(row, last).erased() && image_.at(row, last).rendition == tail) --last;
    move_to(out_, row, 1);
    for (int column = 1; column <= last; ++column) draw_cell(image_.at(row, column), column);
    // Not after a row that fills the window: the cursor still stands on its
    // last column then, and the erase would take that cell too.
    if (last < window_.columns) {
      take(last < columns_ ? tail : blank_);
      out_ += "\x1b[K";
    }
  }

  void draw_cell(const ScreenCell& cell, int column) {
    if (cell.width == 0) return;  // drawn with its left half
    take(cell.rendition);
    // A wide character whose right half would fall outside the window cannot
    // be drawn without wrapping; it is left blank.
    const bool fits = column + cell.width - 1 <= columns_;
    if (cell.erased() || !fits) {
      out_ += ' ';
      return;
    }
    std::string encoded;
    for (const char32_t character : cell.characters) {
      if (!encode_(character, encoded)) {
        // As wide as the character, so that the columns after it stay put.
        encoded.assign(static_cast<std::size_t>(cell.width), '?');
        break;
      }
    }
    out_ += encoded;
  }

  void take(const Rendition& rendition) {
    if (rendition == current_) return;
    append_rendition(out_, rendition);
    current_ = rendition;
  }

  const ScreenImage& image_;
  WindowSize window_;
  int rows_;
  int columns_;
  const CharacterEncoder& encode_;
  Rendition blank_;  // outside the image
  Rendition current_;
  std::string out_;
};

}  // namespace

std::string redraw_screen(const ScreenImage& image, WindowSize window, const CharacterEncoder& encode,
                          const Rendition& blank) {
  // A terminal that does not know its size is taken to be the image's.
  if (window.rows <= 0 || window.columns <= 0) window = {image.rows, image.columns};
  return Drawing(image, window, encode, blank).draw();
}

}  // namespace console
