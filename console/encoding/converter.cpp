/*
 * Builds whole-string and single-character conversions on Converter's reset and convert. Each
 * begins with a reset, so no shift state or half character from an earlier call affects it. Single
 * code points pass through as four bytes, lowest first.
 */
#include "console/encoding/converter.h"

#include <array>
#include <cctype>
#include <cerrno>

namespace console {

char32_t read_code_point(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return char32_t{b[0]} | char32_t{b[1]} << 8 | char32_t{b[2]} << 16 | char32_t{b[3]} << 24;
}

bool is_utf8(const std::string& codeset) {
  std::string name;
  for (const char c : codeset) {
    // Case, hyphens and underscores are ignored: "utf-8" and "UTF_8" both become "UTF8".
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name == "UTF8";
}

void Converter::convert_all(std::string_view in, std::string& out) {
  reset();
  std::array<char, 1024> buffer;
  while (!in.empty()) {
    const Step step = convert(in, buffer.data(), buffer.size());
    out.append(buffer.data(), step.produced);
    in.remove_prefix(step.consumed);
    // E2BIG only means the buffer is full, so the loop carries on with the rest. After other
    // errors one byte is skipped, which keeps the loop moving even when nothing was consumed.
    if (step.error != 0 && step.error != E2BIG && !in.empty()) {
      out += '?';
      in.remove_prefix(1);
      reset();
    }
  }
}

bool Converter::convert_code_point(char32_t code_point, std::string& out) {
  const std::array<char, 4> in = {static_cast<char>(code_point & 0xFF), static_cast<char>((code_point >> 8) & 0xFF),
                                  static_cast<char>((code_point >> 16) & 0xFF),
                                  static_cast<char>((code_point >> 24) & 0xFF)};
  std::array<char, 16> buffer;
  reset();
  const Step step = convert({in.data(), in.size()}, buffer.data(), buffer.size());
  if (step.error != 0) return false;
  out.append(buffer.data(), step.produced);
  return true;
}

bool Converter::to_code_point(std::string_view bytes, char32_t& code_point) {
  std::array<char, 8> buffer;
  reset();
  const Step step = convert(bytes, buffer.data(), buffer.size());
  // Four bytes are one code point; two characters would produce eight and are refused.
  if (step.error != 0 || step.produced != 4) return false;
  code_point = read_code_point(buffer.data());
  return true;
}

}  // namespace console
