#include "console/encoding/locale_codeset.h"

#include <langinfo.h>

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "console/encoding/converter.h"

namespace console {

namespace {

bool is_plain_ascii(const char* codeset) {
  const std::string_view name = codeset == nullptr ? "" : codeset;
  return name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

// The locale the environment names for characters, as setlocale takes it:
// the first of these that is set and not empty.
std::string_view named_character_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// Whether the name alone settles it: the C locale, or a name whose codeset
// part ("ja_JP.UTF-8@modifier") says UTF-8. Either way the answer is UTF-8,
// installed or not (a locale that is not installed leaves the C locale), so
// loading the locale, the slowest part of starting, can be left out.
bool named_locale_means_utf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  return is_utf8(std::string(codeset));
}

}  // namespace

std::string locale_codeset() {
  if (named_locale_means_utf8(named_character_locale())) return "UTF-8";
  // Where the locale asked for is not installed, the C locale stays, and
  // with it UTF-8 below.
  (void)std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (is_plain_ascii(codeset) || is_utf8(codeset)) return "UTF-8";
  const Converter to_codeset(codeset, kCodePoints);
  const Converter from_codeset(kCodePoints, codeset);
  if (!to_codeset.ok() || !from_codeset.ok()) return "UTF-8";
  return codeset;
}

}  // namespace console
