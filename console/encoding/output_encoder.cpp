#include "console/encoding/output_encoder.h"

#include <array>

#include "console/encoding/cp932_table.h"
#include "console/encoding/utf8.h"

namespace console {

namespace {

using cp932::is_lead_byte;
using cp932::is_trail_byte;

}  // namespace

std::unique_ptr<OutputEncoder> OutputEncoder::create(const std::string& terminal_codeset, std::string& error) {
  std::unique_ptr<OutputEncoder> encoder(new OutputEncoder(terminal_codeset));
  if (encoder->to_terminal_ && !encoder->to_terminal_->ok()) {
    error = "the system's iconv cannot convert to " + terminal_codeset;
    return nullptr;
  }
  return encoder;
}

OutputEncoder::OutputEncoder(const std::string& terminal_codeset) {
  if (is_utf8(terminal_codeset)) return;
  to_terminal_.emplace(terminal_codeset.c_str(), kCodePoints);
  decode_shift_jis_.emplace(kCodePoints, "SHIFT_JIS");
}

void OutputEncoder::encode(std::string_view cp932, std::string& out) {
  if (pending_lead_ >= 0 && !cp932.empty()) {
    const std::array<char, 2> pair = {static_cast<char>(pending_lead_), cp932[0]};
    pending_lead_ = -1;
    // The pair, or the lead byte dropped and the byte after it on its own.
    if (encode_character({pair.data(), 2}, out) == 2) {
      cp932.remove_prefix(1);
    }
  }
  while (!cp932.empty()) {
    const auto first = static_cast<unsigned char>(cp932[0]);
    if (is_lead_byte(first) && cp932.size() == 1) {
      pending_lead_ = first;
      return;
    }
    cp932.remove_prefix(encode_character(cp932, out));
  }
}

// One character at a time, so that a failure names exactly its bytes.
// Returns how many bytes it took.
std::size_t OutputEncoder::encode_character(std::string_view cp932, std::string& out) {
  const std::size_t length = is_lead_byte(static_cast<unsigned char>(cp932[0])) ? 2 : 1;
  if (const std::optional<char32_t> code_point = cp932::to_code_point(cp932.substr(0, length))) {
    emit_code_point(*code_point, cp932.substr(0, length), out);
    return length;
  }
  if (length == 2 && is_trail_byte(static_cast<unsigned char>(cp932[1]))) {
    out.append("??");
    return 2;
  }
  // A lone lead byte or a byte code page 932 does not use: dropped, and
  // whatever follows is taken on its own.
  return 1;
}

void OutputEncoder::emit_code_point(char32_t code_point, std::string_view cp932, std::string& out) {
  if (!to_terminal_) {
    utf8::append(code_point, out);
    return;
  }
  if (to_terminal_->convert_code_point(code_point, out)) return;
  char32_t jis_code_point = 0;
  if (decode_shift_jis_->ok() && decode_shift_jis_->to_code_point(cp932, jis_code_point) &&
      jis_code_point != code_point && to_terminal_->convert_code_point(jis_code_point, out)) {
    return;
  }
  out.append(cp932.size(), '?');
}

}  // namespace console
