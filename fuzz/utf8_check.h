// Whether bytes are valid UTF-8, asked of iconv rather than decided here.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace fuzz_support {

inline bool is_valid_utf8(std::string_view bytes) {
  static iconv_t handle = iconv_open("UTF-32LE", "UTF-8");
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  return iconv(handle, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
}

}  // namespace fuzz_support
