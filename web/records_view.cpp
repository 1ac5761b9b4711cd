// The page's view of the records: the files read, checked and counted by the
// same code as the terminal's --summary, and handed to the page to draw
// (web/page/records_view.js) through Module.view, one call per piece.

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "console/encoding/utf8.h"
#include "records/fault.h"
#include "records/summary.h"

// A file's bytes, copied into malloc'ed memory; their count in *size.
EM_JS(char*, mceval_view_file, (int file, int* size), {
  const bytes = Module.view.files[file];
  const buffer = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, buffer);
  HEAP32[size >> 2] = bytes.length;
  return buffer;
});
// What is said of a whole file, in the page's words (records/fault.h).
EM_JS(void, mceval_view_file_said, (int file, const char* words), { Module.view.fileSaid(file, UTF8ToString(words)); });
EM_JS(void, mceval_view_bad_line, (int file, int line, const char* reason),
      { Module.view.badLine(file, line, UTF8ToString(reason)); });
// A row of the table (all: the row over all notes), the five counts in
// question order; its advice follows, most often first.
EM_JS(void, mceval_view_note, (int all, const char* note, int evaluations, const int* felt), {
  Module.view.note(all > 0, UTF8ToString(note), evaluations, Array.from(HEAP32.subarray(felt >> 2, (felt >> 2) + 5)));
});
EM_JS(void, mceval_view_advice, (const char* advice, int count), { Module.view.advice(UTF8ToString(advice), count); });
// One record, newest first.
EM_JS(void, mceval_view_record,
      (int file, const char* recorded_at, const char* note, const char* code, const char* advice), {
        Module.view.record(file, UTF8ToString(recorded_at), UTF8ToString(note), UTF8ToString(code),
                           UTF8ToString(advice));
      });

namespace {

std::string file_text(int file) {
  int size = 0;
  const std::unique_ptr<char, decltype(&std::free)> bytes(mceval_view_file(file, &size), &std::free);
  return {bytes.get(), static_cast<std::size_t>(size)};
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(text.data() + i, text.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) return false;
    i += decoded.length;
  }
  return true;
}

void say(int file, records::Fault fault, int n = 0) {
  mceval_view_file_said(file, records::fault_words(fault, n, true).c_str());
}

// A record by its whole line: a record that comes in again (the same file
// added twice, the page's own download added back) is the same record.
using RecordKey = std::tuple<std::string, std::string, std::string, std::string>;
RecordKey key_of(const records::Record& record) {
  return {record.recorded_at, record.note, record.code, record.advice};
}

void hand_over(bool all, const records::NoteSummary& note) {
  mceval_view_note(all ? 1 : 0, note.note.c_str(), note.evaluations, note.felt.data());
  for (const records::AdviceCount& advice : note.advice) mceval_view_advice(advice.advice.c_str(), advice.count);
}

// What the view has read so far: its records, the file each came from,
// every record's key, and, once summarised, the records newest first.
struct Read {
  std::vector<records::Record> all;
  std::vector<int> file_of;
  std::set<RecordKey> seen;
  std::vector<std::size_t> newest_first;
};

Read& read() {
  static Read state;
  return state;
}

}  // namespace

// The view's work in calls that each take a part of it, so that the page
// hands the browser back between them: each file read (the records the
// page keeps come as several), then the summary, then the records newest
// first in slices. An instance of the program serves one drawing of the
// view.
//
// Reads file (kept: one of the records the page keeps, each of which is
// counted; any other file's are only where they were not read before).
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_read(int file, int kept) {
  Read& state = read();
  const std::string bytes = file_text(file);
  std::optional<records::RecordText> text = records::read_records(bytes);
  if (!text) {
    say(file, records::Fault::kNoHeader);
    return;
  }
  // A file of another encoding (Shift_JIS from a spreadsheet) reads as
  // lines whose advice is not the one the answers give: said once, as what
  // it is.
  if (text->records.empty() && !text->bad_lines.empty() && !is_utf8(bytes)) {
    say(file, records::Fault::kFileNotUtf8);
    return;
  }
  for (const records::BadLine& bad : text->bad_lines) {
    mceval_view_bad_line(file, static_cast<int>(bad.line), records::fault_words(bad.fault, bad.n, true).c_str());
  }
  int again = 0;
  for (records::Record& record : text->records) {
    if (!state.seen.insert(key_of(record)).second && kept == 0) {
      ++again;
      continue;
    }
    state.all.push_back(std::move(record));
    state.file_of.push_back(file);
  }
  if (again > 0 && again == static_cast<int>(text->records.size())) {
    say(file, records::Fault::kAllReadBefore);
  } else if (again > 0) {
    say(file, records::Fault::kSomeReadBefore, again);
  }
}

// The table and the advice of what was read; the number of records.
extern "C" EMSCRIPTEN_KEEPALIVE int mceval_view_summarise() {
  Read& state = read();
  const records::Summary summary = records::summarise(state.all);
  for (const records::NoteSummary& note : summary.notes) hand_over(false, note);
  hand_over(true, summary.all);
  state.newest_first = records::newest_first(state.all);
  return static_cast<int>(state.all.size());
}

// The records newest first, from the from-th on, count of them at most.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_records(int from, int count) {
  const Read& state = read();
  const auto size = static_cast<int>(state.newest_first.size());
  for (int at = from; at < size && at < from + count; ++at) {
    const std::size_t i = state.newest_first[static_cast<std::size_t>(at)];
    const records::Record& record = state.all[i];
    mceval_view_record(state.file_of[i], record.recorded_at.c_str(), record.note.c_str(), record.code.c_str(),
                       record.advice.c_str());
  }
}
