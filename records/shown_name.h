// A file name as a message shows it: as the user typed it, where it is text
// in the locale's encoding, so that a Japanese name can be read; a byte that
// is not (and a control character, which could act on the terminal) as \xHH.
#pragma once

#include <string>
#include <string_view>

namespace records {

std::string shown_name(std::string_view name, const std::string& codeset);

// Bytes of unknown encoding as a message shows them, whatever the locale:
// printable ASCII as it stands (but for the backslash, which begins an
// escape), every other byte as \xHH.
std::string shown_ascii(std::string_view bytes);

}  // namespace records
