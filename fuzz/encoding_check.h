// Whether bytes are valid in an encoding, asked of iconv rather than decided
// here.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace fuzz_support {

inline bool is_valid_in(iconv_t to_code_points, std::string_view bytes) {
  // Returns the shared handle to its initial state, so an earlier failed check cannot affect this
  // one.
  iconv(to_code_points, nullptr, nullptr, nullptr, nullptr);
  // Each input byte yields at most one four-byte code point, so the output cannot run out of room.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  // A character cut off at the end also makes iconv fail, so truncated input counts as invalid.
  return iconv(to_code_points, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
         in_left == 0;
}

inline bool is_valid_utf8(std::string_view bytes) {
  static iconv_t handle = iconv_open("UTF-32LE", "UTF-8");
  return is_valid_in(handle, bytes);
}

inline bool is_valid_cp932(std::string_view bytes) {
  static iconv_t handle = iconv_open("UTF-32LE", "CP932");
  return is_valid_in(handle, bytes);
}

}  // namespace fuzz_support
