// The key decoder: what the terminal sends, as the keys the application
// reads, in code page 932.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/encoding/converter.h"

namespace console {

// Longer than any key's sequence; a run past it is no key and is cut off.
// The page never splits so long a sequence between two takes of keys.
inline constexpr std::size_t kLongestKeySequence = 32;

// Bytes from the terminal to code page 932 key bytes.
//
// An incomplete character at the end of one call waits for the rest;
// flush() gives it up. Bytes that are not valid in the terminal's encoding,
// and characters code page 932 lacks, become one kUnknownKey each, so that no
// keystroke is lost and none turns into a key a prompt accepts. The same
// holds for the keys a terminal sends as a control sequence (arrows,
// function keys: ESC [ ... or ESC O ...): one keystroke, one kUnknownKey,
// rather than a row of bytes of which one might be a menu digit; a mouse
// report (X10's ESC [ M and three bytes, or SGR's ESC [ < ... M) is one
// keystroke of that kind too. Every Enter key is 13, whether the terminal
// sends CR, LF or the keypad's ESC O M. ESC on its own is the Escape key,
// byte 27; at the end of a read it waits, like an incomplete character, for
// what may follow it. A terminal asked to bracket pastes (DECSET 2004) sends
// ESC [ 200 ~ before a paste and ESC [ 201 ~ after it: they are no keys and
// are taken off, the paste's own bytes being keys as if typed.
class KeyDecoder {
 public:
  static constexpr char kUnknownKey = '?';

  static std::unique_ptr<KeyDecoder> create(const std::string& terminal_codeset, std::string& error);

  void decode(std::string_view bytes, std::string& keys);
  bool has_pending() const { return !pending_.empty(); }
  void flush(std::string& keys);
  // A paste's start has come and its end not yet: the rest is on its way.
  bool in_paste() const { return in_paste_; }
  // The terminal has bracketed a paste since the decoder was made: it is
  // one that does.
  bool brackets_pastes() const { return brackets_pastes_; }

 private:
  explicit KeyDecoder(const std::string& terminal_codeset);
  // Converts text with no ESC in it; an incomplete tail is kept when more
  // may follow, and given up otherwise.
  void decode_text(std::string_view text, bool more_may_follow, std::string& keys);
  void decode_utf8_text(std::string_view text, bool more_may_follow, std::string& keys);
  void decode_legacy_text(std::string_view text, bool more_may_follow, std::string& keys);
  void add_key(char32_t code_point, std::string& keys);
  // A complete key sequence: a paste's bracket is noted, anything else is a
  // key.
  void take_sequence(std::string_view sequence, std::string& keys);

  // Empty on a UTF-8 terminal, which needs no converter.
  std::optional<Converter> decode_terminal_;
  std::string pending_;
  bool in_paste_ = false;
  bool brackets_pastes_ = false;
};

}  // namespace console
