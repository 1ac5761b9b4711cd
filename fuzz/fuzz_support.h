// What the fuzz targets share: whether bytes are valid in an encoding (asked
// of iconv rather than decided here), and feeding bytes in pieces.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace fuzz_support {

inline bool is_valid_in(iconv_t to_code_points, std::string_view bytes) {
  iconv(to_code_points, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  return iconv(to_code_points, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
}

inline bool is_valid_utf8(std::string_view bytes) {
  static iconv_t handle = iconv_open("UTF-32LE", "UTF-8");
  return is_valid_in(handle, bytes);
}

inline bool is_valid_cp932(std::string_view bytes) {
  static iconv_t handle = iconv_open("UTF-32LE", "CP932");
  return is_valid_in(handle, bytes);
}

// Hands the bytes to f in consecutive pieces of 1 to 11 bytes, the lengths
// drawn from the seed, as reads or writes of arbitrary length would come.
template <typename F>
void in_pieces(std::string_view bytes, unsigned seed, F f) {
  std::size_t at = 0;
  for (unsigned step = seed % 7 + 1; at < bytes.size(); step = (step * 5 + 3) % 11 + 1) {
    const std::size_t length = std::min<std::size_t>(step, bytes.size() - at);
    f(bytes.substr(at, length));
    at += length;
  }
}

}  // namespace fuzz_support
