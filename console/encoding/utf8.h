// UTF-8, one character at a time, with the same verdicts as the system's
// converter gives: where a character is complete, where it is broken, and
// where it merely has not arrived whole yet. Used for the program's own
// texts while compiling and for the terminal's bytes at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace console::utf8 {

enum class Verdict {
  kComplete,    // a whole character of `length` bytes
  kIncomplete,  // the bytes so far may begin a character; more must come
  kInvalid,     // the first byte begins no character that the bytes allow
};

struct Decoded {
  Verdict verdict;
  std::size_t length;  // bytes of the character, when complete
  char32_t code_point;
};

constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The C0 controls, DEL and the C1 controls: the code points that act on a
// terminal instead of showing. A text from outside (a note, a file's name)
// must not carry them to one.
constexpr bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// The character at the start of bytes[0, size). Overlong forms, surrogates,
// code points past U+10FFFF and the five- and six-byte forms are invalid. A
// prefix that runs to the end of the bytes is incomplete as long as it has
// only continuation bytes, even if its completion could only be invalid: the
// verdict waits for the bytes.
template <typename Byte>
constexpr Decoded decode(const Byte* bytes, std::size_t size) {
  constexpr Decoded kInvalid{Verdict::kInvalid, 0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Verdict::kComplete, 1, lead};
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  } else if ((lead & 0xFC) == 0xF8) {
    length = 5;  // the old five- and six-byte forms: never valid, but their
  } else if ((lead & 0xFE) == 0xFC) {
    length = 6;  // prefixes wait for their bytes, as the converter's do
  } else {
    return kInvalid;
  }
  if (size < length) {
    for (std::size_t i = 1; i < size; ++i) {
      if (!is_continuation(static_cast<std::uint8_t>(bytes[i]))) return kInvalid;
    }
    return {Verdict::kIncomplete, 0, 0};
  }
  char32_t code_point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (!is_continuation(b)) return kInvalid;
    code_point = (code_point << 6) | (b & 0x3Fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (length > 4 || code_point < kSmallest[length] || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
      code_point > 0x10FFFF) {
    return kInvalid;
  }
  return {Verdict::kComplete, length, code_point};
}

inline void append(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace console::utf8
