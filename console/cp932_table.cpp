/*
 * Looks up code page 932 characters in two constant arrays by binary search, one per direction.
 * Reading packs one or two bytes into a key for kDecodeTable; writing searches sjis::kTable by
 * code point. Nothing is kept between calls.
 */
#include "cp932_table.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "sjis_literal.h"

namespace console::cp932 {

namespace {

struct Decoding {
  std::uint16_t bytes;  // a single byte as itself, a pair as lead << 8 | trail
  std::uint32_t code_point;
};

constexpr Decoding kDecodeTable[] = {
#include "cp932_decode_table.inc"
};

constexpr bool sorted_by_bytes() {
  for (std::size_t i = 1; i < std::size(kDecodeTable); ++i) {
    // Equal neighbours fail too, so each byte key has at most one entry.
    if (kDecodeTable[i - 1].bytes >= kDecodeTable[i].bytes) return false;
  }
  return true;
}
static_assert(sorted_by_bytes(), "the lookup below is a binary search");

}  // namespace

std::optional<char32_t> to_code_point(std::string_view character) {
  if (character.empty() || character.size() > 2) return std::nullopt;
  unsigned key = static_cast<unsigned char>(character[0]);
  // Bytes 0x82 0xA0 make the key 0x82A0; without the unsigned casts, bytes from 0x80 up could
  // sign-extend and spoil it.
  if (character.size() == 2) key = key << 8 | static_cast<unsigned char>(character[1]);
  const auto* found = std::lower_bound(std::begin(kDecodeTable), std::end(kDecodeTable), key,
                                       [](const Decoding& d, unsigned k) { return d.bytes < k; });
  if (found == std::end(kDecodeTable) || found->bytes != key) return std::nullopt;
  return static_cast<char32_t>(found->code_point);
}

bool append_bytes(char32_t code_point, std::string& out) {
  // Needs sjis::kTable in ascending code point order; the assertion above covers only
  // kDecodeTable.
  const auto* found = std::lower_bound(std::begin(sjis::kTable), std::end(sjis::kTable), code_point,
                                       [](const sjis::Mapping& m, char32_t cp) { return m.code_point < cp; });
  if (found == std::end(sjis::kTable) || found->code_point != code_point) return false;
  if (found->length == 2) out += static_cast<char>(found->bytes >> 8);
  out += static_cast<char>(found->bytes & 0xFF);
  return true;
}

}  // namespace console::cp932
