#include "console/encoding/cp932_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "console/encoding/cp932_literal.h"

namespace console::cp932 {

namespace {

struct Decoding {
  std::uint16_t bytes;  // a single byte as itself, a pair as lead << 8 | trail
  std::uint32_t code_point;
};

constexpr Decoding kDecodeTable[] = {
#include "cp932_decode_table.inc"
};

// The same table spread out for a lookup in one step: each character is
// found at its own place, and a screen's characters touch only the rows of
// their lead bytes (a sorted search would touch pages all over the table,
// which at start-up is most of the cost of writing the first screen).
constexpr std::uint32_t kUnassigned = 0xFFFFFFFF;
constexpr int kLeadBytes = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

constexpr int lead_row(unsigned lead) { return lead <= 0x9F ? static_cast<int>(lead - 0x81) : static_cast<int>(lead - 0xE0 + 0x1F); }

struct SpreadTable {
  std::array<std::uint32_t, 256> single{};
  std::array<std::array<std::uint32_t, 256>, kLeadBytes> pair{};
};

constexpr SpreadTable spread(const Decoding (&table)[std::size(kDecodeTable)]) {
  SpreadTable out;
  out.single.fill(kUnassigned);
  for (auto& row : out.pair) row.fill(kUnassigned);
  for (const Decoding& d : table) {
    if (d.bytes <= 0xFF) {
      out.single[d.bytes] = d.code_point;
    } else {
      out.pair[static_cast<std::size_t>(lead_row(d.bytes >> 8))][d.bytes & 0xFF] = d.code_point;
    }
  }
  return out;
}

constexpr SpreadTable kSpreadTable = spread(kDecodeTable);

}  // namespace

std::optional<char32_t> to_code_point(std::string_view character) {
  if (character.empty() || character.size() > 2) return std::nullopt;
  const auto first = static_cast<unsigned char>(character[0]);
  std::uint32_t code_point = kUnassigned;
  if (character.size() == 1) {
    code_point = kSpreadTable.single[first];
  } else if (is_lead_byte(first)) {
    code_point = kSpreadTable.pair[static_cast<std::size_t>(lead_row(first))][static_cast<unsigned char>(character[1])];
  }
  if (code_point == kUnassigned) return std::nullopt;
  return static_cast<char32_t>(code_point);
}

bool append_bytes(char32_t code_point, std::string& out) {
  const auto* found = std::lower_bound(std::begin(kTable), std::end(kTable), code_point,
                                       [](const Mapping& m, char32_t cp) { return m.code_point < cp; });
  if (found == std::end(kTable) || found->code_point != code_point) return false;
  if (found->length == 2) out += static_cast<char>(found->bytes >> 8);
  out += static_cast<char>(found->bytes & 0xFF);
  return true;
}

}  // namespace console::cp932
