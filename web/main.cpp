// mceval in a web page: the same evaluation on the page's console, and the
// record file's lines for the records the page keeps (console/browser_host.h).

#include <emscripten.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/browser_console.h"
#include "console/browser_host.h"
#include "console/encoding/cp932_utf8.h"
#include "evaluation/main_loop.h"
#include "records/csv_record.h"

namespace {

// The page keeps the records, with its note and its clock.
class PageRecords final : public evaluation::RecordKeeper {
 public:
  void keep(const evaluation::GivenAnswers& answers) override {
    console::host::record(answers.code_text(), console::cp932_to_utf8(answers.advice()));
  }
};

records::LocalTime page_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes) {
  return records::local_time(year, month, day, hour, minute, second, offset_minutes * 60L);
}

// What the last call handed the page; valid until the next.
const char* handed(std::string text) {
  // Static, so that the pointer outlives the call. All three exported functions below share this
  // one string, so the caller has to copy a stamp before it asks for a line.
  static std::string kept;
  kept = std::move(text);
  return kept.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* mceval_record_stamp(int year, int month, int day, int hour, int minute, int second,
                                                     int offset_minutes) {
  return handed(records::iso8601(page_time(year, month, day, hour, minute, second, offset_minutes)));
}

EMSCRIPTEN_KEEPALIVE const char* mceval_records_head() {
  // The byte order mark has to come first, ahead of the header line. Lines from mceval_record_line
  // can then follow directly, as the head already ends its own line.
  std::string head(records::kByteOrderMark);
  head += records::kHeader;
  head += records::kLineEnd;
  return handed(std::move(head));
}

EMSCRIPTEN_KEEPALIVE const char* mceval_record_line(int year, int month, int day, int hour, int minute, int second,
                                                    int offset_minutes, const char* note, int note_size,
                                                    const char* code, const char* advice) {
  // The note is measured by note_size in bytes, not by a terminating zero, so the size must not be
  // negative. The code and the advice carry no size.
  const std::string_view typed(note, static_cast<std::size_t>(note_size));
  return handed(records::format_line(page_time(year, month, day, hour, minute, second, offset_minutes),
                                     records::page_note(typed), code, advice));
}
}

int main() {
  std::string error;
  std::unique_ptr<console::BrowserConsole> page = console::BrowserConsole::open(error);
  // Without a console the evaluation never starts: the page is told the reason and main returns 1.
  if (!page) {
    console::host::fail(error.c_str());
    return 1;
  }
  PageRecords records;
  evaluation::run_evaluation(*page, records);
}
