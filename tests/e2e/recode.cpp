#include "recode.h"

#include <iconv.h>

#include <cstddef>

namespace e2e {

std::string recode(const std::string& text, const char* from, const char* to) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no converter)";  // NOLINT(performance-no-int-to-ptr)
  std::string in = text;
  // Room for any of the test encodings: none takes more than three bytes
  // for one of another's.
  std::string out(text.size() * 3 + 16, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return "(not " + std::string(from) + ")";
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace e2e
