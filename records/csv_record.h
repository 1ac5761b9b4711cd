// One evaluation as a line of the record file: CSV as RFC 4180 has it
// (fields quoted where needed, CRLF at the end), in UTF-8.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "evaluation/diagnosis.h"

namespace records {

// The file's first line, after the byte order mark of a new file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kHeader = "recorded_at,note,q1,q2,q3,q4,q5,code,advice";
inline constexpr std::string_view kLineEnd = "\r\n";

// A moment as the record shows it: local time and its offset from UTC.
struct LocalTime {
  std::tm fields;       // year, month, day, hour, minute, second as localtime gives them
  long offset_seconds;  // east of UTC
};

// The moment in the time zone the process runs in.
LocalTime local_time(std::time_t moment);

// A moment from its calendar fields (month 1 to 12), as the page's clock
// hands them over.
LocalTime local_time(int year, int month, int day, int hour, int minute, int second, long offset_seconds);

// ISO 8601 to the second, with the offset: 2026-12-20T14:05:31+09:00.
std::string iso8601(const LocalTime& time);

// The form of every time stamp iso8601 writes, and of those a record file
// may hold: a digit where the form has 0, a sign (+ or -) where it has +,
// the form's own character elsewhere. The page checks the stamps it keeps
// against the same form (web/shared_constants.cpp).
inline constexpr std::string_view kTimeStampForm = "0000-00-00T00:00:00+00:00";

// A field as RFC 4180 writes it: in double quotes, with its quotes doubled,
// when it holds a comma, a quote or a line break; as it stands otherwise.
std::string csv_field(std::string_view text);

// The whole line, CRLF included; note is UTF-8 already.
std::string format_record(const LocalTime& recorded_at, std::string_view note, const evaluation::GivenAnswers& answers);

// The same line from a record's parts as the page keeps them: its code
// ("10110") and the advice's first line as UTF-8.
std::string format_line(const LocalTime& recorded_at, std::string_view note, std::string_view code,
                        std::string_view advice);

// The page's note: its control characters (C0, DEL, C1) as spaces. A note
// typed into the page's field cannot be typed again, as one refused on the
// command line can (note.h): the page keeps it, without what would break
// the line or act on whoever reads the file.
std::string page_note(std::string_view utf8);

}  // namespace records
