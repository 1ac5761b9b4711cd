// The system's converter (iconv), for the legacy codesets (Shift_JIS, EUC-JP)
// that the program does not convert itself. Every call into iconv is made
// here, so that its error conventions and its state are handled in one place:
// opening, closing, reset and conversion in system_converter.cpp (or, in a
// build without a system converter, the page's, in no_converter.cpp), the
// rest in converter.cpp.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// One iconv conversion descriptor, closed when done with.
class Converter {
 public:
  // What one call took and gave.
  struct Step {
    std::size_t consumed;
    std::size_t produced;
    int error;  // 0, EILSEQ, EINVAL or E2BIG
  };

  Converter(const char* to, const char* from);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // (iconv_t)-1 is how iconv_open says it failed.
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
  // Back to the initial shift state, a half-converted character forgotten.
  void reset();
  // Converts as much of in as fits into out, stopping at the first error.
  Step convert(std::string_view in, char* out, std::size_t out_size);
  // Converts all of in, from the initial state; a byte the converter does
  // not take becomes one '?', so that it still takes a column on a screen.
  void convert_all(std::string_view in, std::string& out);
  // Converts a single code point; false when the target has no form of it.
  bool convert_code_point(char32_t code_point, std::string& out);
  // Converts bytes that hold exactly one character to its code point.
  bool to_code_point(std::string_view bytes, char32_t& code_point);

 private:
  iconv_t handle_;
};

// The internal form between two encodings: one code point per four bytes.
inline constexpr const char* kCodePoints = "UTF-32LE";

// The code point in the first four bytes of the internal form.
char32_t read_code_point(const char* bytes);

// Whether a codeset name means UTF-8, which is converted without iconv.
bool is_utf8(const std::string& codeset);

}  // namespace console
