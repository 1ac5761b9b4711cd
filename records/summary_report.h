// The summary as the terminal program prints it: a table of the notes and,
// under it, the advice each note was given. Built in code page 932, whose
// byte count is a character's width on a terminal (two for a full-width
// character, one for the rest), for the caller to put into the locale's
// encoding; or, for a UTF-8 locale, in UTF-8 with the same widths, so that
// a note's characters code page 932 lacks are shown as they are.
//
// Notes that differ are shown apart: a character the output cannot show,
// or that shows nothing (a format character, a combining mark on its own),
// is written as an escape (\u{e9}); a backslash as \\; a note that reads as
// the no-note or the over-all row does, or that begins or ends with a space
// or a quote, in double quotes; and notes that would still read the same
// with every character beyond ASCII escaped. A note wider than kNoteColumn
// is cut in the table, with a mark, and given whole above its advice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "records/summary.h"

namespace records {

// What stands for the empty note and for the row over all notes.
inline constexpr std::string_view kNoNote = "(no note)";
inline constexpr std::string_view kAllNotes = "all notes";
// The widest the table's note column gets.
inline constexpr std::size_t kNoteColumn = 40;

enum class ReportText { kCp932, kUtf8 };

// Whether the output's encoding has the character; unset: every one code
// page 932 has.
using Shows = std::function<bool(char32_t)>;

// Each line ending in LF.
std::string summary_report(const Summary& summary, ReportText text = ReportText::kCp932, const Shows& shows = {});

}  // namespace records
