// Code page 932 and UTF-8, each as the other: the record file and the
// summary keep UTF-8, the screens and a terminal's widths are code page 932.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Code page 932 bytes as UTF-8; a byte code page 932 does not assign becomes
// U+FFFD.
std::string cp932_to_utf8(std::string_view cp932);

// The same, or false when a byte is not part of a character code page 932
// assigns.
bool cp932_to_utf8_strictly(std::string_view cp932, std::string& utf8);

// UTF-8 text as code page 932; a character it does not have becomes '?'.
std::string utf8_to_cp932(std::string_view utf8);

// UTF-8 as code page 932 bytes; false when a character is not UTF-8 or
// code page 932 has none for it.
bool utf8_to_cp932_strictly(std::string_view utf8, std::string& cp932);

}  // namespace console
