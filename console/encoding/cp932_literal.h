// Screen texts are written in the sources as readable UTF-8 literals with the
// suffix _cp932, and become code page 932 byte strings while compiling:
//
//   constexpr std::string_view kFarewellText = u8"ＭＳ－ＤＯＳに戻ります。"_cp932;
//   static_assert(kFarewellText.size() == 24);
//
// u8 literals are UTF-8 whatever the compiler's execution character set, and
// the table behind the conversion is generated from the system's iconv when
// the project is built, so the bytes do not depend on the compiler. A
// character without a code page 932 form stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/encoding/utf8.h"

namespace console::cp932 {

struct Mapping {
  std::uint32_t code_point;
  std::uint16_t bytes;  // one byte in the low half, or lead byte << 8 | trail
  std::uint8_t length;
};

inline constexpr Mapping kTable[] = {
#include "cp932_table.inc"
};

// A fixed code page 932 byte string; views as std::string_view.
template <std::size_t N>
struct Text {
  std::array<char, N> bytes{};
  constexpr std::size_t size() const { return N; }
  constexpr std::string_view view() const { return {bytes.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
};

namespace detail {

template <std::size_t N>
struct U8Literal {
  char8_t chars[N]{};
  constexpr U8Literal(const char8_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  static constexpr std::size_t length = N - 1;  // without the terminating NUL
};

// Not constexpr on purpose: reaching it while compiling a text is a compile
// error whose message names this function.
inline void text_is_not_valid_utf8_or_has_no_code_page_932_form() {}

constexpr const Mapping& lookup(std::uint32_t code_point) {
  std::size_t low = 0;
  std::size_t high = std::size(kTable);
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (kTable[middle].code_point < code_point) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == std::size(kTable) || kTable[low].code_point != code_point)
    text_is_not_valid_utf8_or_has_no_code_page_932_form();
  return kTable[low];
}

struct Decoded {
  std::uint32_t code_point;
  std::size_t length;
};

constexpr Decoded decode_utf8(const char8_t* s, std::size_t left) {
  const utf8::Decoded d = utf8::decode(s, left);
  if (d.verdict != utf8::Verdict::kComplete) text_is_not_valid_utf8_or_has_no_code_page_932_form();
  return {static_cast<std::uint32_t>(d.code_point), d.length};
}

template <U8Literal S>
constexpr std::size_t encoded_size() {
  std::size_t size = 0;
  for (std::size_t i = 0; i < S.length;) {
    const Decoded d = decode_utf8(S.chars + i, S.length - i);
    size += d.code_point < 0x80 ? 1 : lookup(d.code_point).length;
    i += d.length;
  }
  return size;
}

}  // namespace detail

template <detail::U8Literal S>
constexpr auto encode() {
  Text<detail::encoded_size<S>()> text;
  std::size_t out = 0;
  for (std::size_t i = 0; i < S.length;) {
    const detail::Decoded d = detail::decode_utf8(S.chars + i, S.length - i);
    if (d.code_point < 0x80) {
      text.bytes[out++] = static_cast<char>(d.code_point);
    } else {
      const Mapping& m = detail::lookup(d.code_point);
      if (m.length == 2) text.bytes[out++] = static_cast<char>(m.bytes >> 8);
      text.bytes[out++] = static_cast<char>(m.bytes & 0xFF);
    }
    i += d.length;
  }
  return text;
}

// One static copy of the bytes per distinct text, so that views of it may be
// kept in constant tables.
template <detail::U8Literal S>
inline constexpr auto kEncoded = encode<S>();

template <detail::U8Literal S>
consteval std::string_view operator""_cp932() {
  return kEncoded<S>.view();
}

}  // namespace console::cp932

using console::cp932::operator""_cp932;
