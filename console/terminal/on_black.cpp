#include "console/terminal/on_black.h"

#include <cstddef>
#include <string_view>

namespace console {

namespace {

constexpr char kEscape = '\x1b';

// A parameter's number, the part before any ':' of its sub-parameters; an
// empty one counts as 0.
unsigned number_of(std::string_view parameter) {
  unsigned value = 0;
  for (const char c : parameter) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

void OnBlack::pass(std::string_view bytes, std::string& out) {
  for (const char byte : bytes) take(byte, out);
}

// Code page 932 never uses ESC as part of a character, so a control sequence
// is found by its bytes alone.
void OnBlack::take(char byte, std::string& out) {
  out += byte;
  switch (scan_) {
    case Scan::text:
      if (byte == kEscape) scan_ = Scan::escape;
      return;
    case Scan::escape:
      scan_ = byte == '[' ? Scan::sequence : byte == kEscape ? Scan::escape : Scan::text;
      parameters_.clear();
      return;
    case Scan::sequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        scan_ = Scan::text;
        if (byte == 'm') end_rendition(out);
      } else if (byte == kEscape) {
        scan_ = Scan::escape;
      } else {
        parameters_ += byte;
      }
      return;
  }
}

void OnBlack::end_rendition(std::string& out) {
  // A private or intermediate byte makes it some other sequence.
  if (parameters_.find_first_not_of("0123456789;:") != std::string::npos) return;
  std::string_view rest = parameters_;
  for (;;) {
    const std::size_t end = rest.find(';');
    const unsigned code = number_of(rest.substr(0, end));
    const bool colon_form = rest.substr(0, end).find(':') != std::string_view::npos;
    if (code == 0) {
      default_foreground_ = default_background_ = true;
    } else if (code == 39) {
      default_foreground_ = true;
    } else if (code == 49) {
      default_background_ = true;
    } else if ((code >= 30 && code <= 38) || (code >= 90 && code <= 97)) {
      default_foreground_ = false;
    } else if ((code >= 40 && code <= 48) || (code >= 100 && code <= 107)) {
      default_background_ = false;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    // 38 and 48 take a colour of 5;n or 2;r;g;b after them.
    if ((code == 38 || code == 48) && !colon_form) {
      const unsigned kind = number_of(rest.substr(0, rest.find(';')));
      const int skipped = kind == 5 ? 2 : kind == 2 ? 4 : 0;
      for (int i = 0; i < skipped && !rest.empty(); ++i) {
        const std::size_t next = rest.find(';');
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
      }
      if (rest.empty()) break;
    }
  }
  if (default_foreground_ && default_background_) {
    out += kWhiteOnBlack;
  } else if (default_foreground_) {
    out += "\x1b[37m";
  } else if (default_background_) {
    out += "\x1b[40m";
  }
  default_foreground_ = default_background_ = false;
}

}  // namespace console
