// The application's code page 932 bytes in the terminal's encoding.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/encoding/converter.h"

namespace console {

// Code page 932 bytes to the terminal's encoding.
//
// A lead byte at the end of one call waits for its trail byte in the next.
// A lead byte followed by a byte that cannot be its trail (ESC, BEL, a digit)
// is dropped and the byte after it is converted as itself. A well-formed pair
// that code page 932 leaves unassigned, and a character the terminal's
// encoding lacks, shows as question marks of the same width, so that the
// columns after it stay where they were meant to be.
class OutputEncoder {
 public:
  // Null, with the reason in error, when the converter lacks either encoding.
  static std::unique_ptr<OutputEncoder> create(const std::string& terminal_codeset, std::string& error);

  void encode(std::string_view cp932, std::string& out);

 private:
  explicit OutputEncoder(const std::string& terminal_codeset);
  std::size_t encode_character(std::string_view cp932, std::string& out);
  void emit_code_point(char32_t code_point, std::string_view cp932, std::string& out);

  // Empty on a UTF-8 terminal, which needs no converter.
  std::optional<Converter> to_terminal_;
  // JIS-based encodings (Shift_JIS, EUC-JP) give a few symbols other code
  // points than code page 932 does (the full-width minus is one); reading the
  // same bytes as Shift_JIS finds the code point those encodings know.
  std::optional<Converter> decode_shift_jis_;
  int pending_lead_ = -1;  // a lead byte waiting for its trail byte
};

}  // namespace console
