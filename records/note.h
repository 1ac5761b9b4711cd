// The note given for the runs on the command line: taken in the locale's
// encoding and kept as UTF-8, refused when it is not text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace records {

// The note as UTF-8, or nothing with the reason in error: bytes that are not
// valid in the codeset, or a control character (C0, DEL, C1), which would
// break the line or act on whoever reads the file.
std::optional<std::string> note_as_utf8(std::string_view note, const std::string& codeset, std::string& error);

}  // namespace records
