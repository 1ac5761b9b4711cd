#include "transcoder.h"

#include <array>
#include <cctype>
#include <cerrno>

#include "control_bytes.h"
#include "cp932_table.h"
#include "utf8.h"

namespace console {

namespace {

// The internal form between the two encodings: one code point per four bytes.
constexpr const char* kCodePoints = "UTF-32LE";

using cp932::is_lead_byte;
using cp932::is_trail_byte;

char32_t read_code_point(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return char32_t{b[0]} | char32_t{b[1]} << 8 | char32_t{b[2]} << 16 | char32_t{b[3]} << 24;
}

}  // namespace

bool is_utf8(const std::string& codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name == "UTF8";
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
  if (step.error != 0 || step.produced != 4) return false;
  code_point = read_code_point(buffer.data());
  return true;
}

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

std::unique_ptr<InputDecoder> InputDecoder::create(const std::string& terminal_codeset, std::string& error) {
  std::unique_ptr<InputDecoder> decoder(new InputDecoder(terminal_codeset));
  if (decoder->decode_terminal_ && !decoder->decode_terminal_->ok()) {
    error = "the system's iconv cannot convert from " + terminal_codeset;
    return nullptr;
  }
  return decoder;
}

InputDecoder::InputDecoder(const std::string& terminal_codeset) {
  if (!is_utf8(terminal_codeset)) decode_terminal_.emplace(kCodePoints, terminal_codeset.c_str());
}

namespace {

// Where a run of plain text ends: a key sequence, or an Enter key that the
// terminal sent as LF.
constexpr std::string_view kTextEnds = "\x1b\n";
// Longer than any key's sequence; a run past it is no key and is cut off.
constexpr std::size_t kLongestKeySequence = 32;

// The sequences that stand for a key the prompts know; every other one is
// kUnknownKey.
struct SequenceKey {
  std::string_view sequence;
  char key;
};
constexpr std::array kSequenceKeys = {
    SequenceKey{"\x1bOM", kEnterKey},  // the keypad's Enter in application keypad mode
};

// A mouse report in the X10 form: ESC [ M, then the button, column and row,
// each a byte of 32 plus its value. Those three bytes are any of 32 to 255,
// digits and letters included, so they are part of the report, not keys.
constexpr std::string_view kX10MouseReport = "\x1b[M";
constexpr std::size_t kX10MouseReportLength = kX10MouseReport.size() + 3;

struct KeySequence {
  std::size_t length;  // bytes that belong to the keystroke
  bool complete;       // false: it may go on in the next read
};

// At an ESC: whether it may begin a key's control sequence, ESC [ or ESC O
// (a lone ESC may, until more bytes come).
bool may_begin_key_sequence(std::string_view bytes) {
  return bytes.size() == 1 || bytes[1] == '[' || bytes[1] == 'O';
}

// After ESC [ M: the report's three bytes. A control byte among them means
// it was no report after all; it ends before that byte.
KeySequence x10_mouse_report_at(std::string_view bytes) {
  std::size_t i = kX10MouseReport.size();
  while (i < bytes.size() && i < kX10MouseReportLength) {
    if (static_cast<unsigned char>(bytes[i]) < 0x20) return {i, true};
    ++i;
  }
  return {i, i == kX10MouseReportLength};
}

// ESC [ parameters intermediates final, or ESC O final (ECMA-48 CSI, SS3);
// SGR mouse reports (ESC [ < ... M or m) are CSI sequences too.
KeySequence key_sequence_at(std::string_view bytes) {
  if (bytes.size() == 1) return {1, false};
  if (bytes.starts_with(kX10MouseReport)) return x10_mouse_report_at(bytes);
  const bool csi = bytes[1] == '[';
  std::size_t i = 2;
  if (csi) {
    while (i < bytes.size() && i < kLongestKeySequence) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b >= 0x40 && b <= 0x7E) return {i + 1, true};
      if (b < 0x20 || b > 0x3F) return {i, true};  // broken off: ends before it
      ++i;
    }
    return {i, i >= kLongestKeySequence};
  }
  if (i == bytes.size()) return {i, false};
  const auto b = static_cast<unsigned char>(bytes[i]);
  return b >= 0x40 && b <= 0x7E ? KeySequence{i + 1, true} : KeySequence{i, true};
}

char key_of_sequence(std::string_view sequence) {
  for (const SequenceKey& known : kSequenceKeys) {
    if (known.sequence == sequence) return known.key;
  }
  return InputDecoder::kUnknownKey;
}

}  // namespace

void InputDecoder::decode(std::string_view bytes, std::string& keys) {
  std::string input;
  if (!pending_.empty()) {
    input = pending_ + std::string(bytes);
    pending_.clear();
    bytes = input;
  }
  while (!bytes.empty()) {
    if (bytes[0] == kLineFeed) {
      // Ctrl-J, and the Enter key of terminals that send LF for it.
      keys += kEnterKey;
      bytes.remove_prefix(1);
      continue;
    }
    if (bytes[0] == kEscape && !may_begin_key_sequence(bytes)) {
      keys += kEscape;
      bytes.remove_prefix(1);
      continue;
    }
    if (bytes[0] == kEscape) {
      const KeySequence sequence = key_sequence_at(bytes);
      if (!sequence.complete) {
        // The rest may still be on its way; a lone ESC that stays alone is
        // the Escape key (flush).
        pending_ = std::string(bytes);
        return;
      }
      keys += key_of_sequence(bytes.substr(0, sequence.length));
      bytes.remove_prefix(sequence.length);
      continue;
    }
    // Neither ESC nor LF is ever part of a character, in any encoding a
    // terminal uses, so the text before them is complete.
    const std::size_t end = bytes.find_first_of(kTextEnds);
    const std::string_view text = bytes.substr(0, end);
    decode_text(text, end == std::string_view::npos, keys);
    bytes.remove_prefix(text.size());
  }
}

void InputDecoder::decode_text(std::string_view text, bool more_may_follow, std::string& keys) {
  if (decode_terminal_) {
    decode_legacy_text(text, more_may_follow, keys);
  } else {
    decode_utf8_text(text, more_may_follow, keys);
  }
}

void InputDecoder::add_key(char32_t code_point, std::string& keys) {
  if (!cp932::append_bytes(code_point, keys)) keys += kUnknownKey;
}

void InputDecoder::decode_utf8_text(std::string_view text, bool more_may_follow, std::string& keys) {
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decode(text.data(), text.size());
    switch (decoded.verdict) {
      case utf8::Verdict::kComplete:
        add_key(decoded.code_point, keys);
        text.remove_prefix(decoded.length);
        break;
      case utf8::Verdict::kInvalid:
        keys += kUnknownKey;
        text.remove_prefix(1);
        break;
      case utf8::Verdict::kIncomplete:
        if (more_may_follow) {
          pending_ = std::string(text);
        } else {
          keys.append(text.size(), kUnknownKey);
        }
        return;
    }
  }
}

void InputDecoder::decode_legacy_text(std::string_view text, bool more_may_follow, std::string& keys) {
  Converter& converter = *decode_terminal_;
  std::array<char, 256> code_points;
  converter.reset();
  while (!text.empty()) {
    const Converter::Step step = converter.convert(text, code_points.data(), code_points.size());
    for (std::size_t i = 0; i + 4 <= step.produced; i += 4) add_key(read_code_point(code_points.data() + i), keys);
    text.remove_prefix(step.consumed);
    if (step.error == EILSEQ) {
      keys += kUnknownKey;
      text.remove_prefix(1);
      converter.reset();
    } else if (step.error == EINVAL) {
      if (more_may_follow) {
        pending_ = std::string(text);
      } else {
        keys.append(text.size(), kUnknownKey);
      }
      return;
    } else if (step.error != 0 && step.error != E2BIG) {
      // Not expected from iconv; never loop on it.
      keys.append(text.size(), kUnknownKey);
      return;
    }
  }
}

void InputDecoder::flush(std::string& keys) {
  if (pending_.empty()) return;
  // A lone ESC that nothing followed is the Escape key; anything else left
  // is a key or character that never came whole.
  keys += pending_ == std::string_view(&kEscape, 1) ? kEscape : kUnknownKey;
  pending_.clear();
  if (decode_terminal_) decode_terminal_->reset();
}

}  // namespace console
