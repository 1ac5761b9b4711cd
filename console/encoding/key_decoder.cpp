#include "console/encoding/key_decoder.h"

#include <array>
#include <cerrno>

#include "console/control_bytes.h"
#include "console/encoding/cp932_table.h"
#include "console/encoding/utf8.h"

namespace console {

std::unique_ptr<KeyDecoder> KeyDecoder::create(const std::string& terminal_codeset, std::string& error) {
  std::unique_ptr<KeyDecoder> decoder(new KeyDecoder(terminal_codeset));
  if (decoder->decode_terminal_ && !decoder->decode_terminal_->ok()) {
    error = "the system's iconv cannot convert from " + terminal_codeset;
    return nullptr;
  }
  return decoder;
}

KeyDecoder::KeyDecoder(const std::string& terminal_codeset) {
  if (!is_utf8(terminal_codeset)) decode_terminal_.emplace(kCodePoints, terminal_codeset.c_str());
}

namespace {

// Where a run of plain text ends: a key sequence, or an Enter key that the
// terminal sent as LF.
constexpr std::string_view kTextEnds = "\x1b\n";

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
bool may_begin_key_sequence(std::string_view bytes) { return bytes.size() == 1 || bytes[1] == '[' || bytes[1] == 'O'; }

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

// What a terminal that brackets pastes sends around one.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

char key_of_sequence(std::string_view sequence) {
  for (const SequenceKey& known : kSequenceKeys) {
    if (known.sequence == sequence) return known.key;
  }
  return KeyDecoder::kUnknownKey;
}

}  // namespace

void KeyDecoder::decode(std::string_view bytes, std::string& keys) {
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
      take_sequence(bytes.substr(0, sequence.length), keys);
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

void KeyDecoder::take_sequence(std::string_view sequence, std::string& keys) {
  if (sequence == kPasteStart || sequence == kPasteEnd) {
    in_paste_ = sequence == kPasteStart;
    brackets_pastes_ = true;
    return;
  }
  keys += key_of_sequence(sequence);
}

void KeyDecoder::decode_text(std::string_view text, bool more_may_follow, std::string& keys) {
  if (decode_terminal_) {
    decode_legacy_text(text, more_may_follow, keys);
  } else {
    decode_utf8_text(text, more_may_follow, keys);
  }
}

void KeyDecoder::add_key(char32_t code_point, std::string& keys) {
  if (!cp932::append_bytes(code_point, keys)) keys += kUnknownKey;
}

void KeyDecoder::decode_utf8_text(std::string_view text, bool more_may_follow, std::string& keys) {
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

void KeyDecoder::decode_legacy_text(std::string_view text, bool more_may_follow, std::string& keys) {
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

void KeyDecoder::flush(std::string& keys) {
  if (pending_.empty()) return;
  // A lone ESC that nothing followed is the Escape key; anything else left
  // is a key or character that never came whole.
  keys += pending_ == std::string_view(&kEscape, 1) ? kEscape : kUnknownKey;
  pending_.clear();
  if (decode_terminal_) decode_terminal_->reset();
}

}  // namespace console
