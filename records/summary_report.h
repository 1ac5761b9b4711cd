// The summary as the terminal program prints it: a table of the notes and,
// under it, the advice each note was given. Built in code page 932, whose
// byte count is a character's width on a terminal (two for a full-width
// character, one for the rest), so that the columns line up; the caller
// puts it into the locale's encoding.
#pragma once

#include <string>

#include "records/summary.h"

namespace records {

// What stands for the empty note and for the row over all notes.
inline constexpr std::string_view kNoNote = "(no note)";
inline constexpr std::string_view kAllNotes = "all notes";

// Code page 932 bytes, each line ending in LF.
std::string summary_report(const Summary& summary);

// UTF-8 text as code page 932; a character it does not have becomes '?'.
std::string utf8_to_cp932(std::string_view utf8);

}  // namespace records
