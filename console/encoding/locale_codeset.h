// The codeset the program writes and reads in, found once, by main, for the
// console and the summary alike.
#pragma once

#include <string>

namespace console {

// The locale's codeset, when it names one the converter knows other than
// plain ASCII; UTF-8 otherwise. Loads the locale's character classes
// (setlocale LC_CTYPE) unless its name alone settles it.
std::string locale_codeset();

}  // namespace console
