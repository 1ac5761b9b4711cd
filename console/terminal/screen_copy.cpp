#include "console/terminal/screen_copy.h"

#include <vterm.h>

#include <new>

namespace console {

namespace {

// libvterm marks the column a wide character's right half takes this way.
constexpr std::uint32_t kRightHalf = 0xFFFFFFFFu;

// Enough for several whole evaluations; past it the bytes go to the
// emulator, so the copy never holds more than this beside the screen.
constexpr std::size_t kMostKeptBytes = std::size_t{32} << 10;

Colour colour_of(const VTermColor& colour, bool foreground) {
  // The default flag comes first: a default colour also has a type.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return {};
  if (VTERM_COLOR_IS_INDEXED(&colour)) return {Colour::Kind::indexed, colour.indexed.idx};
  return {Colour::Kind::rgb,
          std::uint32_t{colour.rgb.red} << 16 | std::uint32_t{colour.rgb.green} << 8 | std::uint32_t{colour.rgb.blue}};
}

ScreenCell cell_of(const VTermScreenCell& cell) {
  ScreenCell out;
  if (cell.chars[0] == kRightHalf) {
    out.width = 0;
  } else {
    out.width = static_cast<unsigned char>(cell.width);
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      out.characters += static_cast<char32_t>(cell.chars[i]);
  }
  out.rendition.bold = cell.attrs.bold != 0;
  out.rendition.italic = cell.attrs.italic != 0;
  out.rendition.underline = cell.attrs.underline != 0;
  out.rendition.blink = cell.attrs.blink != 0;
  out.rendition.reverse = cell.attrs.reverse != 0;
  out.rendition.strike = cell.attrs.strike != 0;
  out.rendition.foreground = colour_of(cell.fg, true);
  out.rendition.background = colour_of(cell.bg, false);
  return out;
}

bool pen_flag(const VTermState* state, VTermAttr attribute) {
  VTermValue value{};
  vterm_state_get_penattr(state, attribute, &value);
  return value.boolean != 0;
}

Rendition pen_of(const VTermState* state) {
  Rendition pen;
  pen.bold = pen_flag(state, VTERM_ATTR_BOLD);
  pen.italic = pen_flag(state, VTERM_ATTR_ITALIC);
  pen.blink = pen_flag(state, VTERM_ATTR_BLINK);
  pen.reverse = pen_flag(state, VTERM_ATTR_REVERSE);
  pen.strike = pen_flag(state, VTERM_ATTR_STRIKE);
  VTermValue value{};
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
  pen.underline = value.number != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  pen.foreground = colour_of(value.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  pen.background = colour_of(value.color, false);
  return pen;
}

// Answers to queries would go back to the terminal; the copy answers nobody.
void discard_output(const char*, size_t, void*) {}

}  // namespace

// Of what libvterm tells as it goes, only whether the cursor is shown is not
// part of the cells and the state.
struct ScreenCopy::Callbacks {
  static int property(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) static_cast<ScreenCopy*>(user)->cursor_visible_ = value->boolean != 0;
    return 1;
  }
  static constexpr VTermScreenCallbacks kTable = {
      nullptr, nullptr, nullptr, &property, nullptr, nullptr, nullptr, nullptr,
  };
};

void ScreenCopy::Free::operator()(VTerm* terminal) const { vterm_free(terminal); }

ScreenCopy::ScreenCopy(int rows, int columns) : rows_(rows), columns_(columns) {}

ScreenCopy::~ScreenCopy() = default;

void ScreenCopy::catch_up() {
  if (!terminal_) {
    terminal_.reset(vterm_new(rows_, columns_));
    if (!terminal_) throw std::bad_alloc();
    vterm_set_utf8(terminal_.get(), 1);
    vterm_output_set_callback(terminal_.get(), &discard_output, nullptr);
    screen_ = vterm_obtain_screen(terminal_.get());
    state_ = vterm_obtain_state(terminal_.get());
    vterm_screen_set_callbacks(screen_, &Callbacks::kTable, this);
    vterm_screen_reset(screen_, 1);
  }
  if (!unread_.empty()) vterm_input_write(terminal_.get(), unread_.data(), unread_.size());
  unread_.clear();
}

void ScreenCopy::feed(std::string_view utf8) {
  unread_ += utf8;
  if (unread_.size() > kMostKeptBytes) catch_up();
}

// What the converter does not take (the encoder writes nothing of the kind)
// still takes a column, as on the terminal.
void ScreenCopy::feed(std::string_view bytes, Converter& to_utf8) {
  utf8_.clear();
  to_utf8.convert_all(bytes, utf8_);
  feed(utf8_);
}

ScreenImage ScreenCopy::image() {
  catch_up();
  ScreenImage image;
  image.rows = rows_;
  image.columns = columns_;
  image.cells.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      image.cells.push_back(cell_of(cell));
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(state_, &cursor);
  image.cursor_row = cursor.row + 1;
  image.cursor_column = cursor.col + 1;
  image.cursor_visible = cursor_visible_;
  image.pen = pen_of(state_);
  return image;
}

}  // namespace console
