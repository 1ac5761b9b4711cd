// Conversion between the application's code page 932 bytes and the
// terminal's encoding. Code page 932 itself is looked up in the tables the
// build took from the system's converter; UTF-8 is converted here, and only
// a legacy codeset (Shift_JIS, EUC-JP) is left to the system's converter
// (iconv), opened for it alone. Both ways are stateful across calls, since a
// character may come in two pieces.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// One iconv conversion descriptor, closed when done with. Only its opening,
// closing, reset and conversion are the system's (converter.cpp); a build
// without the system's converter (the page) has a converter that never opens
// (no_converter.cpp), so that only UTF-8 is converted there.
class Converter {
 public:
  Converter(const char* to, const char* from);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // (iconv_t)-1 is how iconv_open says it failed.
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
  iconv_t handle() const { return handle_; }

  struct Step {
    std::size_t consumed;
    std::size_t produced;
    int error;  // 0, EILSEQ, EINVAL or E2BIG
  };
  // Back to the initial state, as after opening.
  void reset();
  // Converts as much of in as out has room for.
  Step convert(std::string_view in, char* out, std::size_t out_size);

  // Converts a single code point; false when the target has no form of it.
  bool convert_code_point(char32_t code_point, std::string& out);
  // Converts bytes that hold exactly one character to its code point.
  bool to_code_point(std::string_view bytes, char32_t& code_point);

 private:
  iconv_t handle_;
};

// Whether a codeset name means UTF-8, which is converted without iconv.
bool is_utf8(const std::string& codeset);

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
// what may follow it.
class InputDecoder {
 public:
  static constexpr char kUnknownKey = '?';

  static std::unique_ptr<InputDecoder> create(const std::string& terminal_codeset, std::string& error);

  void decode(std::string_view bytes, std::string& keys);
  bool has_pending() const { return !pending_.empty(); }
  void flush(std::string& keys);

 private:
  explicit InputDecoder(const std::string& terminal_codeset);
  // Converts text with no ESC in it; an incomplete tail is kept when more
  // may follow, and given up otherwise.
  void decode_text(std::string_view text, bool more_may_follow, std::string& keys);
  void decode_utf8_text(std::string_view text, bool more_may_follow, std::string& keys);
  void decode_legacy_text(std::string_view text, bool more_may_follow, std::string& keys);
  void add_key(char32_t code_point, std::string& keys);

  // Empty on a UTF-8 terminal, which needs no converter.
  std::optional<Converter> decode_terminal_;
  std::string pending_;
};

}  // namespace console
