/*
 * Turns raw bytes into text fit for a message, copying what may be shown and writing each other
 * byte as an escape. One path goes character by character in a given codeset, the other byte by
 * byte with no codeset. Both share the escape writer, and a character length of 0 is the signal to
 * escape.
 */
#include "records/shown_name.h"

#include <cstdio>

#include "console/encoding/converter.h"
#include "console/encoding/utf8.h"

namespace records {

namespace {

// The longest character of the legacy codesets the program knows.
constexpr std::size_t kLongestCharacter = 4;

void append_escaped(char byte, std::string& out) {
  // Backslash, x, two digits and the closing NUL make five; the unsigned cast keeps a negative
  // char from printing as ffffffe3 instead of e3.
  char escaped[5];
  (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(byte));
  out += escaped;
}

// The length of the character that begins the text, when it is one and no
// control character; 0 otherwise.
std::size_t utf8_character(std::string_view text) {
  const console::utf8::Decoded decoded = console::utf8::decode(text.data(), text.size());
  if (decoded.verdict != console::utf8::Verdict::kComplete || console::utf8::is_control(decoded.code_point)) return 0;
  return decoded.length;
}

std::size_t legacy_character(std::string_view text, console::Converter& converter) {
  // Shortest first, so a lead byte must be refused alone before its pair is tried.
  for (std::size_t length = 1; length <= kLongestCharacter && length <= text.size(); ++length) {
    char32_t code_point = 0;
    if (converter.to_code_point(text.substr(0, length), code_point))
      return console::utf8::is_control(code_point) ? 0 : length;
  }
  return 0;
}

}  // namespace

std::string shown_ascii(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      append_escaped(c, out);
    }
  }
  return out;
}

std::string shown_name(std::string_view name, const std::string& codeset) {
  const bool utf8 = console::is_utf8(codeset);
  console::Converter converter(console::kCodePoints, utf8 ? "UTF-8" : codeset.c_str());
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::string_view rest = name.substr(i);
    // Without a working converter every byte is escaped, even ASCII.
    const std::size_t length = utf8 ? utf8_character(rest) : (converter.ok() ? legacy_character(rest, converter) : 0);
    if (length == 0) {
      append_escaped(name[i], out);
      // Moves one byte only, so a readable character right after a bad byte is still found.
      ++i;
    } else {
      out += rest.substr(0, length);
      i += length;
    }
  }
  return out;
}

}  // namespace records
