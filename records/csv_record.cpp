/*
 * Builds one record line from a moment, a note and the answers. format_record takes the code and
 * the advice from the answers, turns the advice into UTF-8 and leaves the line to format_line,
 * which stamps it through iso8601 and passes note and advice through csv_field. page_note is a
 * separate step: format_line writes control characters in a note as it gets them.
 */
#include "records/csv_record.h"

#include "console/encoding/cp932_utf8.h"
#include "console/encoding/utf8.h"

namespace records {

LocalTime local_time(std::time_t moment) {
  LocalTime time{};
  localtime_r(&moment, &time.fields);
  time.offset_seconds = time.fields.tm_gmtoff;
  return time;
}

LocalTime local_time(int year, int month, int day, int hour, int minute, int second, long offset_seconds) {
  LocalTime time{};
  // tm counts years from 1900 and months from 0, so 2026 and 12 are kept as 126 and 11; iso8601
  // adds both back.
  time.fields.tm_year = year - 1900;
  time.fields.tm_mon = month - 1;
  time.fields.tm_mday = day;
  time.fields.tm_hour = hour;
  time.fields.tm_min = minute;
  time.fields.tm_sec = second;
  time.offset_seconds = offset_seconds;
  return time;
}

namespace {

// A number as printf's %0Nd writes it: its sign, then its digits with zeros
// in front, width characters in all. By to_string, not printf, which would
// bring the whole of printf (floating point too) into the page's program.
void append_padded(std::string& out, long value, std::size_t width) {
  const std::string digits = std::to_string(value);
  std::string_view text = digits;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
    // The sign takes one place of the width: -5 in width 3 becomes -05.
    --width;
  }
  // The test also keeps the unsigned subtraction from wrapping when the number is wider than
  // asked.
  if (text.size() < width) out.append(width - text.size(), '0');
  out += text;
}

}  // namespace

std::string iso8601(const LocalTime& time) {
  const std::tm& t = time.fields;
  // Split without its sign, which is written separately: -12600 seconds give 210 minutes, hence
  // -03:30.
  const long offset_minutes = (time.offset_seconds < 0 ? -time.offset_seconds : time.offset_seconds) / 60;
  std::string text;
  append_padded(text, t.tm_year + 1900L, 4);
  text += '-';
  append_padded(text, t.tm_mon + 1L, 2);
  text += '-';
  append_padded(text, t.tm_mday, 2);
  text += 'T';
  append_padded(text, t.tm_hour, 2);
  text += ':';
  append_padded(text, t.tm_min, 2);
  text += ':';
  append_padded(text, t.tm_sec, 2);
  text += time.offset_seconds < 0 ? '-' : '+';
  append_padded(text, offset_minutes / 60, 2);
  text += ':';
  append_padded(text, offset_minutes % 60, 2);
  return text;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string format_record(const LocalTime& recorded_at, std::string_view note,
                          const evaluation::GivenAnswers& answers) {
  return format_line(recorded_at, note, answers.code_text(), console::cp932_to_utf8(answers.advice()));
}

std::string format_line(const LocalTime& recorded_at, std::string_view note, std::string_view code,
                        std::string_view advice) {
  std::string line = iso8601(recorded_at);
  line += ',';
  line += csv_field(note);
  line += ',';
  // Each answer gets its own column before the whole code: 10110 becomes 1,0,1,1,0,10110.
  for (const char digit : code) {
    line += digit;
    line += ',';
  }
  line += code;
  line += ',';
  line += csv_field(advice);
  line += kLineEnd;
  return line;
}

std::string page_note(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(utf8.data() + i, utf8.size() - i);
    const bool whole = decoded.verdict == console::utf8::Verdict::kComplete;
    // A byte that starts no complete character is copied unchanged and passed alone, so the scan
    // moves on through malformed text.
    const std::size_t length = whole ? decoded.length : 1;
    if (whole && console::utf8::is_control(decoded.code_point)) {
      out += ' ';
    } else {
      out += utf8.substr(i, length);
    }
    i += length;
  }
  return out;
}

}  // namespace records
