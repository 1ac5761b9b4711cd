// The page's view of the records: the files read, checked and counted by the
// same code as the terminal's --summary, and handed to the page to draw
// (web/page/records_view.js, which reads them through record_reading.js)
// through Module.view, one call per piece, the records packed. The calls
// both ways are written down in console/browser_host.h.

#include <emscripten.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/browser_host.h"
#include "console/encoding/utf8.h"
#include "records/csv_record.h"
#include "records/fault.h"
#include "records/summary.h"

namespace {

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // A record's line is mostly ASCII: a byte of it is a character of its own.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const console::utf8::Decoded decoded = console::utf8::decode(text.data() + i, text.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) return false;
    i += decoded.length;
  }
  return true;
}

void say(int file, records::Fault fault, int n = 0) {
  console::view::file_said(file, records::fault_words(fault, n, true));
}

// A record by its whole line: a record that comes in again (the same file
// added twice, the page's own download added back) is the same record. Its
// fields joined by a control character, which no field of a record holds.
std::string key_of(const records::Record& record) {
  constexpr char kApart = '\x1f';
  const std::string code = record.answers.code_text();
  std::string key;
  key.reserve(record.recorded_at.size() + record.note.size() + code.size() + record.advice.size() + 3);
  key.append(record.recorded_at).append(1, kApart).append(record.note).append(1, kApart);
  key.append(code).append(1, kApart).append(record.advice);
  return key;
}

void hand_over(bool all, const records::NoteSummary& note) {
  console::view::note(all, note.note, note.evaluations, note.felt);
  for (const records::AdviceCount& advice : note.advice) console::view::advice(advice.advice, advice.count);
}

// What a file has given so far, said once all of it is read: a file comes
// in parts, each a run of whole lines.
struct FileRead {
  bool refused = false;  // it does not begin with the record header
  bool utf8 = true;
  int records = 0;
  int again = 0;  // records read before, not counted again
  std::vector<records::BadLine> bad_lines;
};

// What the view has read so far: its records, the file each came from,
// every record's key, each file's state, and, once summarised, the
// records newest first.
struct Read {
  std::vector<records::Record> all;
  std::vector<int> file_of;
  std::unordered_set<std::string> seen;
  std::map<int, FileRead> files;
  std::vector<std::size_t> newest_first;
};

Read& read() {
  static Read state;
  return state;
}

}  // namespace

// The view's work in calls that each take a part of it, so that the page
// hands the browser back between them: each part of each file read (the
// records the page keeps come as several files, a file added to the view
// in parts of whole lines as it is read), then the summary, then the
// records put newest first, then handed over in slices. One instance of the
// program (the view's worker's, or the page's own) serves every drawing of
// the view, one after the other.
//
// A drawing starts afresh, with nothing read, and with room made for about
// count records, so that the lists never grow by moving all they hold in
// one call.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_expect(int count) {
  Read& state = read();
  state = Read{};
  const auto records = static_cast<std::size_t>(count);
  state.all.reserve(records);
  state.file_of.reserve(records);
  state.seen.reserve(records);
}

// Reads the part of file that begins at its line first_line (kept: one of
// the records the page keeps, each of which is counted; any other file's
// are only where they were not read before). A part after the first is
// read as the lines that follow the header.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_read(int file, int kept, int first_line) {
  Read& state = read();
  FileRead& of = state.files[file];
  const std::string bytes = console::view::file(file);
  of.utf8 = of.utf8 && is_utf8(bytes);
  const bool continued = first_line > 1;
  std::string joined;
  if (continued) joined = std::string(records::kHeader) + "\r\n" + bytes;
  std::optional<records::RecordText> text = records::read_records(continued ? joined : bytes);
  if (!text) {
    of.refused = true;
    return;
  }
  const std::size_t offset = continued ? static_cast<std::size_t>(first_line) - 2 : 0;
  for (records::BadLine& bad : text->bad_lines) {
    bad.line += offset;
    of.bad_lines.push_back(std::move(bad));
  }
  for (records::Record& record : text->records) {
    if (!state.seen.insert(key_of(record)).second && kept == 0) {
      ++of.again;
      continue;
    }
    ++of.records;
    state.all.push_back(std::move(record));
    state.file_of.push_back(file);
  }
}

// Says what there is to say of file, all of it read.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_file_done(int file) {
  const FileRead& of = read().files[file];
  if (of.refused) {
    say(file, records::Fault::kNoHeader);
    return;
  }
  // A file of another encoding (Shift_JIS from a spreadsheet) reads as
  // lines whose advice is not the one the answers give: said once, as what
  // it is.
  if (of.records + of.again == 0 && !of.bad_lines.empty() && !of.utf8) {
    say(file, records::Fault::kFileNotUtf8);
    return;
  }
  for (const records::BadLine& bad : of.bad_lines) {
    console::view::bad_line(file, static_cast<int>(bad.line), records::fault_words(bad.fault, bad.n, true));
  }
  if (of.again > 0 && of.records == 0) {
    say(file, records::Fault::kAllReadBefore);
  } else if (of.again > 0) {
    say(file, records::Fault::kSomeReadBefore, of.again);
  }
}

// The table and the advice of what was read.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_summarise() {
  const records::Summary summary = records::summarise(read().all);
  for (const records::NoteSummary& note : summary.notes) hand_over(false, note);
  hand_over(true, summary.all);
}

// The records put newest first; their number.
extern "C" EMSCRIPTEN_KEEPALIVE int mceval_view_order() {
  Read& state = read();
  state.newest_first = records::newest_first(state.all);
  return static_cast<int>(state.all.size());
}

// The records newest first, from the from-th on, count of them at most,
// packed as console/browser_host.h says.
extern "C" EMSCRIPTEN_KEEPALIVE const char* mceval_view_records(int from, int count) {
  constexpr char kFieldApart = '\x1f';
  constexpr char kRecordApart = '\x1e';
  static std::string packed;
  packed.clear();
  const Read& state = read();
  const auto size = static_cast<int>(state.newest_first.size());
  for (int at = from; at < size && at < from + count; ++at) {
    const std::size_t i = state.newest_first[static_cast<std::size_t>(at)];
    const records::Record& record = state.all[i];
    if (at > from) packed += kRecordApart;
    packed.append(std::to_string(state.file_of[i])).append(1, kFieldApart);
    packed.append(record.recorded_at).append(1, kFieldApart);
    packed.append(record.note).append(1, kFieldApart);
    packed.append(record.answers.code_text()).append(1, kFieldApart);
    packed.append(record.advice);
  }
  return packed.c_str();
}
