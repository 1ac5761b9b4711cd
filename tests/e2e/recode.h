// Text from one encoding into another through iconv, for what a test hands a
// program in a legacy encoding or reads back from it.
#pragma once

#include <string>

namespace e2e {

// The text in to's encoding; "(no converter)" where iconv has none, "(not
// from)" where the text is not in from's encoding, so that a test comparing
// it fails with a word that says why.
std::string recode(const std::string& text, const char* from, const char* to);

}  // namespace e2e
