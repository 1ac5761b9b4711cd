#include "console/terminal/screen_copy.h"

#include <vterm.h>

#include <array>
#include <cerrno>
#include <new>

#include "console/encoding/utf8.h"

namespace console {

namespace {

// libvterm marks the column a wide character's right half takes this way.
constexpr std::uint32_t kRightHalf = 0xFFFFFFFFu;

// Enough for several whole evaluations; past it the bytes go to the
// emulator, so the copy never holds more than this beside the screen.
constexpr std::size_t kMostKeptBytes = std::size_t{32} << 10;

// Stand-ins come from the end of plane 3, which no encoding of a legacy
// terminal reaches and libvterm counts two columns wide, as all of planes 2
// and 3.
constexpr char32_t kFirstStandIn = 0x3F000;
constexpr char32_t kLastStandIn = 0x3FFFD;

// Half-width katakana take two bytes in EUC-JP and one column everywhere.
constexpr bool is_half_width_katakana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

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
// still takes a column, as on the terminal. Bytes below 0x80 outside a
// character are characters of one byte in both encodings, converted a run at
// a time; the characters of several bytes one by one, for their width.
void ScreenCopy::feed(std::string_view bytes, Converter& to_utf8) {
  utf8_.clear();
  while (!bytes.empty()) {
    std::size_t run = 0;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > 0) {
      to_utf8.convert_all(bytes.substr(0, run), utf8_);
      bytes.remove_prefix(run);
    } else {
      bytes.remove_prefix(feed_character(bytes, to_utf8));
    }
  }
  feed(utf8_);
}

// Converted into the least room that holds it, so that exactly one
// character is converted and what it took is known.
std::size_t ScreenCopy::feed_character(std::string_view bytes, Converter& to_utf8) {
  std::array<char, 4> out{};
  for (std::size_t room = 1; room <= out.size(); ++room) {
    to_utf8.reset();
    const Converter::Step step = to_utf8.convert(bytes, out.data(), room);
    if (step.consumed == 0 && step.error == E2BIG) continue;
    if (step.consumed == 0) break;
    const utf8::Decoded decoded = utf8::decode(out.data(), step.produced);
    if (decoded.verdict != utf8::Verdict::kComplete) break;
    const bool two = step.consumed >= 2 && !is_half_width_katakana(decoded.code_point);
    utf8::append(two ? two_columns(decoded.code_point) : decoded.code_point, utf8_);
    return step.consumed;
  }
  utf8_ += '?';
  return 1;
}

char32_t ScreenCopy::two_columns(char32_t character) {
  if (const auto known = stand_ins_.find(character); known != stand_ins_.end()) return known->second;
  char32_t shown = character;
  const char32_t next = kFirstStandIn + static_cast<char32_t>(stood_for_.size());
  // Past the last stand-in (thousands of distinct characters) a character
  // is left as libvterm counts it.
  if (next <= kLastStandIn && one_column_in_libvterm(character)) {
    shown = next;
    stood_for_.push_back(character);
  }
  stand_ins_.emplace(character, shown);
  return shown;
}

bool ScreenCopy::one_column_in_libvterm(char32_t character) {
  if (!width_probe_) {
    width_probe_.reset(vterm_new(1, 4));
    if (!width_probe_) throw std::bad_alloc();
    vterm_set_utf8(width_probe_.get(), 1);
    vterm_output_set_callback(width_probe_.get(), &discard_output, nullptr);
    vterm_state_reset(vterm_obtain_state(width_probe_.get()), 1);
  }
  std::string bytes = "\r";
  utf8::append(character, bytes);
  vterm_input_write(width_probe_.get(), bytes.data(), bytes.size());
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(width_probe_.get()), &cursor);
  return cursor.col == 1;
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
      for (char32_t& character : image.cells.back().characters) {
        if (character >= kFirstStandIn && character - kFirstStandIn < stood_for_.size()) {
          character = stood_for_[character - kFirstStandIn];
        }
      }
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
