// Converter's calls into the system's converter. A build without one (the
// page) has no_converter.cpp instead.
#include <cerrno>

#include "console/encoding/converter.h"

namespace console {

Converter::Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}

Converter::~Converter() {
  if (ok()) iconv_close(handle_);
}

void Converter::reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

Converter::Step Converter::convert(std::string_view in, char* out, std::size_t out_size) {
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_ptr = out;
  std::size_t out_left = out_size;
  const std::size_t result = iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
  return {in.size() - in_left, out_size - out_left, result == static_cast<std::size_t>(-1) ? errno : 0};
}

}  // namespace console
