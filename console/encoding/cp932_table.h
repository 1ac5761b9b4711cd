// Code page 932 characters and code points, looked up in the tables that
// the build took from the system's converter: the same answers iconv gives,
// without loading a converter at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console::cp932 {

// Code page 932's structure (not its table): which bytes begin a double-byte
// character and which may follow such a byte.
constexpr bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool is_trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The code point of one character: a single byte, or a lead byte and the
// byte after it. Nothing for bytes code page 932 does not assign.
std::optional<char32_t> to_code_point(std::string_view character);

// Appends the code page 932 bytes of a code point; false when it has none.
bool append_bytes(char32_t code_point, std::string& out);

}  // namespace console::cp932
