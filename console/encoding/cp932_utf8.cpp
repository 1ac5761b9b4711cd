/*
 * Converts whole strings between code page 932 and UTF-8 one character at a time, with a code
 * point as the step between table lookup and UTF-8 coding. Each direction has a lenient form that
 * substitutes and goes on, and a strict form that stops at the first failure.
 */
#include "console/encoding/cp932_utf8.h"

#include <cstddef>
#include <optional>

#include "console/encoding/cp932_table.h"
#include "console/encoding/utf8.h"

namespace console {

std::string cp932_to_utf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // A lead byte that ends the input is looked up alone; an unassigned pair gives one U+FFFD for
    // both bytes.
    const std::size_t length = cp932::is_lead_byte(lead) && i + 1 < bytes.size() ? 2 : 1;
    const std::optional<char32_t> code_point = cp932::to_code_point(bytes.substr(i, length));
    utf8::append(code_point.value_or(U'\uFFFD'), out);
    i += length;
  }
  return out;
}

bool cp932_to_utf8_strictly(std::string_view bytes, std::string& out) {
  // The input must not be a view of out, which is emptied before the first read.
  out.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = cp932::is_lead_byte(lead) ? 2 : 1;
    // With 3 bytes and a lead byte at index 2, 2 + 2 > 3 fails here; substr would quietly shorten
    // the pair.
    if (i + length > bytes.size()) return false;
    const std::optional<char32_t> code_point = cp932::to_code_point(bytes.substr(i, length));
    if (!code_point) return false;
    utf8::append(*code_point, out);
    i += length;
  }
  return true;
}

std::string utf8_to_cp932(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text.data() + i, text.size() - i);
    if (decoded.verdict != utf8::Verdict::kComplete) {
      out += '?';
      // Moving one byte guarantees progress and retries at the next, so a character cut to E3 81
      // gives two '?'.
      ++i;
      continue;
    }
    if (!cp932::append_bytes(decoded.code_point, out)) out += '?';
    i += decoded.length;
  }
  return out;
}

bool utf8_to_cp932_strictly(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text.data() + i, text.size() - i);
    if (decoded.verdict != utf8::Verdict::kComplete) return false;
    // On failure out keeps the characters converted so far.
    if (!cp932::append_bytes(decoded.code_point, out)) return false;
    i += decoded.length;
  }
  return true;
}

}  // namespace console
