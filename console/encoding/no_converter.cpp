// Converter where the program has no system converter: the page, whose
// terminal is UTF-8 and needs none. No converter ever opens, so every other
// codeset is refused when the console opens, as an unknown codeset is
// refused elsewhere; and the page's module holds no converter and none of
// its tables.
#include <cerrno>

#include "console/encoding/converter.h"

namespace console {

Converter::Converter(const char* /*to*/, const char* /*from*/)
    : handle_(reinterpret_cast<iconv_t>(-1)) {}  // NOLINT(performance-no-int-to-ptr)

// Nothing was opened, so nothing is closed.
Converter::~Converter() {}

void Converter::reset() {}

Converter::Step Converter::convert(std::string_view /*in*/, char* /*out*/, std::size_t /*out_size*/) {
  return {0, 0, EBADF};
}

}  // namespace console
