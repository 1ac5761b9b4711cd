#include "console/encoding/cp932_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace console::cp932 {

namespace {

struct Pair {
  std::uint16_t code_point;
  std::uint16_t bytes;  // a single byte as itself, a pair as lead << 8 | trail
};

// kBothWays, kReadOnly and kWrittenOnly, each sorted by code point: one copy
// of the mapping, both ways, as compact as it goes.
#include "cp932_pairs.inc"

// What the bytes read as, spread out for a lookup in one step and built in
// memory from the pairs when the first character is converted: each
// character is found at its own place, and a screen's characters touch only
// the rows of their lead bytes.
constexpr std::uint16_t kUnassigned = 0xFFFF;  // a noncharacter: no pair has it (cp932_table_gen)
constexpr int kLeadBytes = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

constexpr int lead_row(unsigned lead) {
  return lead <= 0x9F ? static_cast<int>(lead - 0x81) : static_cast<int>(lead - 0xE0 + 0x1F);
}

struct ReadTable {
  std::array<std::uint16_t, 256> single;
  std::array<std::array<std::uint16_t, 256>, kLeadBytes> pair;
};

void spread(const Pair* begin, const Pair* end, ReadTable& table) {
  for (const Pair* p = begin; p != end; ++p) {
    if (p->bytes <= 0xFF) {
      table.single[p->bytes] = p->code_point;
    } else {
      table.pair[static_cast<std::size_t>(lead_row(p->bytes >> 8))][p->bytes & 0xFF] = p->code_point;
    }
  }
}

ReadTable make_read_table() {
  ReadTable table;
  table.single.fill(kUnassigned);
  for (auto& row : table.pair) row.fill(kUnassigned);
  spread(std::begin(kBothWays), std::end(kBothWays), table);
  spread(std::begin(kReadOnly), std::end(kReadOnly), table);
  return table;
}

const ReadTable& read_table() {
  static const ReadTable table = make_read_table();
  return table;
}

const Pair* written_as(const Pair* begin, const Pair* end, char32_t code_point) {
  const Pair* found =
      std::lower_bound(begin, end, code_point, [](const Pair& p, char32_t cp) { return p.code_point < cp; });
  return found != end && found->code_point == code_point ? found : nullptr;
}

}  // namespace

std::optional<char32_t> to_code_point(std::string_view character) {
  if (character.empty() || character.size() > 2) return std::nullopt;
  const ReadTable& table = read_table();
  const auto first = static_cast<unsigned char>(character[0]);
  std::uint16_t code_point = kUnassigned;
  if (character.size() == 1) {
    code_point = table.single[first];
  } else if (is_lead_byte(first)) {
    code_point = table.pair[static_cast<std::size_t>(lead_row(first))][static_cast<unsigned char>(character[1])];
  }
  if (code_point == kUnassigned) return std::nullopt;
  return static_cast<char32_t>(code_point);
}

bool append_bytes(char32_t code_point, std::string& out) {
  const Pair* found = written_as(std::begin(kBothWays), std::end(kBothWays), code_point);
  if (found == nullptr) found = written_as(std::begin(kWrittenOnly), std::end(kWrittenOnly), code_point);
  if (found == nullptr) return false;
  if (found->bytes > 0xFF) out += static_cast<char>(found->bytes >> 8);
  out += static_cast<char>(found->bytes & 0xFF);
  return true;
}

}  // namespace console::cp932
