#include "vt_screen.h"

#include <stdexcept>

#include <vterm.h>

namespace e2e {
namespace {

// libvterm marks the right half of a wide character with this value.
constexpr std::uint32_t kContinuation = 0xFFFFFFFFu;

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cell_text(const VTermScreenCell& c) {
  if (c.chars[0] == kContinuation) return "";
  if (c.chars[0] == 0) return " ";  // erased cell
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out, c.chars[i]);
  return out;
}

// In 0.1.4 a default colour is stored as RGB with a DEFAULT flag and a
// meaningless idx, so the flag must be checked before the type.
int colour_number(const VTermColor& c, bool foreground, std::uint32_t& rgb) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  rgb = (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
  return kRgbColour;
}

Cell to_cell(const VTermScreenCell& c) {
  Cell out;
  out.text = cell_text(c);
  // libvterm reports width 1 for the right half; callers need to tell it apart.
  out.width = c.chars[0] == kContinuation ? 0 : c.width;
  out.fg = colour_number(c.fg, true, out.fg_rgb);
  out.bg = colour_number(c.bg, false, out.bg_rgb);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

void trim_right(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

VTermKey vterm_key(Key key) {
  switch (key) {
    case Key::up: return VTERM_KEY_UP;
    case Key::down: return VTERM_KEY_DOWN;
    case Key::left: return VTERM_KEY_LEFT;
    case Key::right: return VTERM_KEY_RIGHT;
    case Key::enter: return VTERM_KEY_ENTER;
    case Key::tab: return VTERM_KEY_TAB;
    case Key::backspace: return VTERM_KEY_BACKSPACE;
    case Key::escape: return VTERM_KEY_ESCAPE;
    case Key::home: return VTERM_KEY_HOME;
    case Key::end: return VTERM_KEY_END;
    case Key::page_up: return VTERM_KEY_PAGEUP;
    case Key::page_down: return VTERM_KEY_PAGEDOWN;
    case Key::insert: return VTERM_KEY_INS;
    case Key::del: return VTERM_KEY_DEL;
    default: break;
  }
  const int n = static_cast<int>(key) - static_cast<int>(Key::f1) + 1;
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

}  // namespace

struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int bells = 0;
  bool cursor_visible = true;
  bool alt_screen = false;
  std::string title;
  std::vector<std::string> scrollback;
  std::function<void(std::string_view)> sink;

  ~Impl() {
    if (vt) vterm_free(vt);
  }

  VTermScreenCell raw_cell(int row0, int col0) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row0, col0}, &c);
    return c;
  }

  static int on_bell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }

  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Impl*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible = val->boolean; break;
      case VTERM_PROP_ALTSCREEN: self->alt_screen = val->boolean; break;
      case VTERM_PROP_TITLE: self->title = val->string ? val->string : ""; break;
      default: break;
    }
    return 1;
  }

  static int on_pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int c = 0; c < cols; ++c) line += cell_text(cells[c]);
    trim_right(line);
    static_cast<Impl*>(user)->scrollback.push_back(std::move(line));
    return 1;
  }

  static void on_output(const char* bytes, size_t len, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->sink) self->sink(std::string_view(bytes, len));
  }

  // libvterm keeps the pointer, so the table must outlive every screen.
  static const VTermScreenCallbacks* callbacks() {
    static const VTermScreenCallbacks table = {
        nullptr,       // damage
        nullptr,       // moverect
        nullptr,       // movecursor
        &on_prop,      // settermprop
        &on_bell,      // bell
        nullptr,       // resize
        &on_pushline,  // sb_pushline
        nullptr,       // sb_popline
    };
    return &table;
  }
};


VtScreen::VtScreen(int rows, int cols) : impl_(std::make_unique<Impl>()) {
  if (rows < 1 || cols < 1) throw std::invalid_argument("VtScreen: bad size");
  impl_->vt = vterm_new(rows, cols);
  if (!impl_->vt) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::on_output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_set_callbacks(impl_->screen, Impl::callbacks(), impl_.get());
  // Full-screen programs switch to the alternate screen; a terminal that
  // ignored it would show a different picture than a real one.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() = default;
VtScreen::VtScreen(VtScreen&&) noexcept = default;
VtScreen& VtScreen::operator=(VtScreen&&) noexcept = default;

void VtScreen::feed(std::string_view bytes) {
  // libvterm keeps partial UTF-8 and escape sequences between calls.
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
}

void VtScreen::set_reply_sink(std::function<void(std::string_view)> sink) {
  impl_->sink = std::move(sink);
}

void VtScreen::press(Key key) { vterm_keyboard_key(impl_->vt, vterm_key(key), VTERM_MOD_NONE); }

void VtScreen::resize(int rows, int cols) {
  if (rows < 1 || cols < 1) throw std::invalid_argument("VtScreen: bad size");
  vterm_set_size(impl_->vt, rows, cols);
}

int VtScreen::rows() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return rows;
}

int VtScreen::cols() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return cols;
}

std::string VtScreen::row_text(int row) const {
  if (row < 1 || row > rows()) throw std::out_of_range("row " + std::to_string(row));
  std::string line;
  for (int c = 0; c < cols(); ++c) line += cell_text(impl_->raw_cell(row - 1, c));
  trim_right(line);
  return line;
}

Cell VtScreen::cell(int row, int col) const {
  if (row < 1 || row > rows() || col < 1 || col > cols())
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col));
  return to_cell(impl_->raw_cell(row - 1, col - 1));
}

Pos VtScreen::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &p);
  return Pos{p.row + 1, p.col + 1};
}

bool VtScreen::cursor_visible() const { return impl_->cursor_visible; }
bool VtScreen::alt_screen() const { return impl_->alt_screen; }
const std::string& VtScreen::title() const { return impl_->title; }
int VtScreen::bell_count() const { return impl_->bells; }
const std::vector<std::string>& VtScreen::scrollback() const { return impl_->scrollback; }

std::optional<Pos> VtScreen::find_text(std::string_view utf8) const {
  if (utf8.empty()) throw std::invalid_argument("find_text: empty text");
  for (int r = 0; r < rows(); ++r) {
    // Untrimmed row plus, per byte, the column of the cell it came from.
    std::string line;
    std::vector<int> col_of;
    for (int c = 0; c < cols(); ++c) {
      std::string t = cell_text(impl_->raw_cell(r, c));
      line += t;
      col_of.insert(col_of.end(), t.size(), c + 1);
    }
    auto at = line.find(utf8);
    if (at != std::string::npos) return Pos{r + 1, col_of[at]};
  }
  return std::nullopt;
}

std::string VtScreen::dump() const {
  std::string out;
  for (int r = 1; r <= rows(); ++r) {
    std::string num = std::to_string(r);
    out += std::string(num.size() < 2 ? 1 : 0, ' ') + num + "|" + row_text(r) + "\n";
  }
  const Pos c = cursor();
  out += "cursor " + std::to_string(c.row) + "," + std::to_string(c.col) +
         (impl_->cursor_visible ? "" : " (hidden)") + "\n";
  return out;
}

std::ostream& operator<<(std::ostream& os, const Pos& pos) {
  return os << "{row " << pos.row << ", col " << pos.col << "}";
}

}  // namespace e2e
