#include "vt_screen.h"

#include <stdexcept>
#include <vector>

#include <vterm.h>

namespace e2e {
namespace {

// libvterm marks the right half of a wide character with this value.
constexpr std::uint32_t kContinuation = 0xFFFFFFFFu;

// The harness's own encoder rather than the program's console::utf8: what a
// test reads off the screen must not come through code it is checking.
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

// libvterm stores a default colour with a DEFAULT flag and a meaningless
// index, so the flag is checked first.
int colour_number(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  throw std::logic_error("24-bit colour on the screen: the program never writes one");
}

void trim_right(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int bells = 0;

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

  // libvterm keeps the pointer, so the table must outlive every screen.
  static const VTermScreenCallbacks* callbacks() {
    static const VTermScreenCallbacks table = [] {
      VTermScreenCallbacks t{};  // libvterm versions differ in the number of members
      t.bell = &on_bell;
      return t;
    }();
    return &table;
  }
};

VtScreen::VtScreen(int rows, int cols) : impl_(std::make_unique<Impl>()) {
  impl_->vt = vterm_new(rows, cols);
  if (!impl_->vt) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_set_callbacks(impl_->screen, Impl::callbacks(), impl_.get());
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() = default;

void VtScreen::feed(std::string_view bytes) { vterm_input_write(impl_->vt, bytes.data(), bytes.size()); }

void VtScreen::resize(int rows, int cols) { vterm_set_size(impl_->vt, rows, cols); }

std::string VtScreen::paste_bracket(bool start) const {
  // Whatever else libvterm had to send (answers to queries) is no part of it.
  char buffer[256];
  while (vterm_output_read(impl_->vt, buffer, sizeof buffer) > 0) {
  }
  if (start) {
    vterm_keyboard_start_paste(impl_->vt);
  } else {
    vterm_keyboard_end_paste(impl_->vt);
  }
  std::string bracket;
  for (std::size_t n; (n = vterm_output_read(impl_->vt, buffer, sizeof buffer)) > 0;) bracket.append(buffer, n);
  return bracket;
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
  const VTermScreenCell c = impl_->raw_cell(row - 1, col - 1);
  // libvterm reports width 1 for the right half; callers need to tell it apart.
  const bool right_half = c.chars[0] == kContinuation;
  return Cell{cell_text(c), right_half ? 0 : c.width, colour_number(c.fg, true), colour_number(c.bg, false)};
}

Pos VtScreen::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &p);
  return Pos{p.row + 1, p.col + 1};
}

int VtScreen::bell_count() const { return impl_->bells; }

std::optional<Pos> VtScreen::find_text(std::string_view utf8) const {
  if (utf8.empty()) throw std::invalid_argument("find_text: empty text");
  for (int r = 0; r < rows(); ++r) {
    // Untrimmed row plus, per byte, the column of the cell it came from.
    std::string line;
    std::vector<int> col_of;
    for (int c = 0; c < cols(); ++c) {
      const std::string t = cell_text(impl_->raw_cell(r, c));
      line += t;
      col_of.insert(col_of.end(), t.size(), c + 1);
    }
    const auto at = line.find(utf8);
    if (at != std::string::npos) return Pos{r + 1, col_of[at]};
  }
  return std::nullopt;
}

std::string VtScreen::dump() const {
  std::string out;
  for (int r = 1; r <= rows(); ++r) {
    if (r < 10) out += ' ';
    out += std::to_string(r);
    out += '|';
    out += row_text(r);
    out += '\n';
  }
  const Pos c = cursor();
  out += "cursor " + std::to_string(c.row) + "," + std::to_string(c.col) + "\n";
  return out;
}

std::ostream& operator<<(std::ostream& os, const Pos& pos) {
  return os << "{row " << pos.row << ", col " << pos.col << "}";
}

}  // namespace e2e
