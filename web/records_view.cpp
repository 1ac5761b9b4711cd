// The page's view of the records: the files read, checked and counted by the
// same code as the terminal's --summary, and handed to the page to draw
// (web/page/records_view.js, which reads them through record_reading.js)
// through Module.view, one call per piece, the records packed. The calls
// both ways are written down in console/browser_host.h.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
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

// Whether bytes, which follow held (the start of a character the part
// before cut off), go on as UTF-8; held is left with the start of a
// character their end cuts off, which the next part completes.
bool goes_on_as_utf8(std::string& held, std::string_view bytes) {
  std::size_t i = 0;
  if (!held.empty()) {
    const std::size_t taken = std::min(bytes.size(), std::size_t{4});
    const std::string joined = held + std::string(bytes.substr(0, taken));
    const console::utf8::Decoded decoded = console::utf8::decode(joined.data(), joined.size());
    if (decoded.verdict == console::utf8::Verdict::kInvalid) return false;
    if (decoded.verdict == console::utf8::Verdict::kIncomplete) {
      held = joined;
      return true;
    }
    i = decoded.length - held.size();
    held.clear();
  }
  while (i < bytes.size()) {
    // A record's line is mostly ASCII: a byte of it is a character of its own.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const console::utf8::Decoded decoded = console::utf8::decode(bytes.data() + i, bytes.size() - i);
    if (decoded.verdict == console::utf8::Verdict::kInvalid) return false;
    if (decoded.verdict == console::utf8::Verdict::kIncomplete) {
      held.assign(bytes.substr(i));
      return true;
    }
    i += decoded.length;
  }
  return true;
}

void say(int file, records::Fault fault, int n = 0) {
  console::view::file_said(file, records::fault_words(fault, n, true));
}

void hand_over(bool all, const records::NoteSummary& note) {
  console::view::note(all, note.note, note.evaluations, note.felt);
  for (const records::AdviceCount& advice : note.advice) console::view::advice(advice.advice, advice.count);
}

// The answers of the records read, each with its code and advice as the
// records are handed over: a few dozen at most, whatever their number.
struct Answers {
  evaluation::GivenAnswers answers;
  std::string code;
  std::string advice;
};

// A record as the view keeps it: its time stamp and note, one after the
// other in the text of them all (Read::text), its answers' place among
// those read, its file and its moment. A record is known by its whole
// line (time stamp, note, answers, and the advice they give), so that one
// that comes in again (the same file added twice, the page's own download
// added back) is the same record.
struct Kept {
  std::uint32_t from;
  std::uint32_t note_from;
  std::uint32_t to;
  std::uint32_t answers;
  int file;
  std::size_t hash;  // of its line
  std::int64_t moment;
};

// A file being read: its bytes go through its own reader, part after part,
// and what it gives so far, said once all of it is read.
struct FileRead final : records::RecordReader::Handler {
  explicit FileRead(int file, bool kept) : file(file), kept(kept) {}
  FileRead(const FileRead&) = delete;
  FileRead& operator=(const FileRead&) = delete;
  ~FileRead() override = default;
  void record(const records::Record& record, records::RecordReader::Encoding encoding) override;
  void bad_line(const records::BadLine& bad) override { bad_lines.push_back(bad); }

  int file;
  bool kept;  // one of the records the page keeps: each is counted
  records::RecordReader reader{*this};
  bool utf8 = true;
  std::string utf8_held;  // the start of a character cut off by the last part's end
  int records = 0;
  int again = 0;  // records read before, not counted again
  std::vector<records::BadLine> bad_lines;
};

// The places of the records kept (Read::all), known by their lines: by
// the hash each was kept with, and compared on what the view keeps of
// each where the hashes are the same.
struct SameLine {
  static const Kept& kept(std::uint32_t at);
  static std::string_view line(const Kept& record);
  std::size_t operator()(std::uint32_t at) const { return kept(at).hash; }
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const Kept& one = kept(a);
    const Kept& other = kept(b);
    return one.hash == other.hash && one.answers == other.answers && line(one) == line(other);
  }
};

// What the view has read so far: its records, each file's state, the
// count by note, and, once summarised, the records newest first.
struct Read {
  std::vector<Kept> all;
  std::string text;  // the records' time stamps and notes
  std::vector<Answers> answers;
  std::unordered_set<std::uint32_t, SameLine, SameLine> seen;
  std::map<int, FileRead> files;
  records::Summariser summariser{nullptr};
  std::vector<std::size_t> newest_first;
};

Read& read() {
  static Read state;
  return state;
}

const Kept& SameLine::kept(std::uint32_t at) { return read().all[at]; }

std::string_view SameLine::line(const Kept& record) {
  return std::string_view(read().text).substr(record.from, record.to - record.from);
}

std::uint32_t answers_of(Read& state, const records::Record& record) {
  for (std::size_t i = 0; i < state.answers.size(); ++i) {
    if (state.answers[i].answers == record.answers) return static_cast<std::uint32_t>(i);
  }
  state.answers.push_back({record.answers, record.answers.code_text(), record.advice});
  return static_cast<std::uint32_t>(state.answers.size() - 1);
}

// The record is kept where it was not read before, or is one of the
// records the page keeps.
void FileRead::record(const records::Record& record, records::RecordReader::Encoding /*encoding*/) {
  Read& state = read();
  const auto at = static_cast<std::uint32_t>(state.all.size());
  const auto from = static_cast<std::uint32_t>(state.text.size());
  state.text.append(record.recorded_at).append(record.note);
  const std::uint32_t answers = answers_of(state, record);
  const std::size_t hash = std::hash<std::string_view>{}(std::string_view(state.text).substr(from)) ^ answers;
  state.all.push_back({from, static_cast<std::uint32_t>(from + record.recorded_at.size()),
                       static_cast<std::uint32_t>(state.text.size()), answers, file, hash,
                       records::moment_of(record.recorded_at)});
  if (!state.seen.insert(at).second && !kept) {
    ++again;
    state.all.pop_back();
    state.text.resize(from);
    return;
  }
  ++records;
  state.summariser.add(record);
}

}  // namespace

// The view's work in calls that each take a part of it, so that the page
// hands the browser back between them: each part of each file read (the
// records the page keeps come as several files, a file added to the view
// in parts as it is read), then the summary, then the records put newest
// first, then handed over in slices. One instance of the program (the
// view's worker's, or the page's own) serves every drawing of the view,
// one after the other.
//
// A drawing starts afresh, with nothing read, and with room made for about
// count records, so that the lists never grow by moving all they hold in
// one call.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_expect(int count) {
  Read& state = read();
  state = Read{};
  const auto records = static_cast<std::size_t>(count);
  state.all.reserve(records);
  state.text.reserve(records * (records::kTimeStampForm.size() + 4));
  state.seen.reserve(records);
}

// Reads the next part of file (kept: one of the records the page keeps,
// each of which is counted; any other file's are only where they were not
// read before). A file's parts are read one after the other by its own
// reader, wherever each is cut.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_read(int file, int kept) {
  FileRead& of = read().files.try_emplace(file, file, kept != 0).first->second;
  const std::string bytes = console::view::file(file);
  // Whether a file is UTF-8 is said only of one that gives no record.
  if (of.utf8 && of.records + of.again == 0) of.utf8 = goes_on_as_utf8(of.utf8_held, bytes);
  of.reader.feed(bytes);
}

// Says what there is to say of file, all of it read.
extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_file_done(int file) {
  FileRead& of = read().files.try_emplace(file, file, false).first->second;
  of.reader.finish();
  if (of.reader.start() != records::RecordReader::Start::kHeader) {
    say(file, records::Fault::kNoHeader);
    return;
  }
  // A file of another encoding (Shift_JIS from a spreadsheet) reads as
  // lines whose advice is not the one the answers give: said once, as what
  // it is.
  if (of.records + of.again == 0 && !of.bad_lines.empty() && !(of.utf8 && of.utf8_held.empty())) {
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
  const records::Summary summary = std::move(read().summariser).finish();
  for (const records::NoteSummary& note : summary.notes) hand_over(false, note);
  hand_over(true, summary.all);
}

// The records put newest first; their number.
extern "C" EMSCRIPTEN_KEEPALIVE int mceval_view_order() {
  Read& state = read();
  std::vector<std::int64_t> moments(state.all.size());
  for (std::size_t i = 0; i < moments.size(); ++i) moments[i] = state.all[i].moment;
  state.newest_first = records::newest_first(moments);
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
  std::string advised(state.answers.size(), 0);  // whose advice the pack has given
  const auto size = static_cast<int>(state.newest_first.size());
  for (int at = from; at < size && at < from + count; ++at) {
    const std::size_t i = state.newest_first[static_cast<std::size_t>(at)];
    const Kept& record = state.all[i];
    const Answers& answers = state.answers[record.answers];
    const std::string_view text = state.text;
    if (at > from) packed += kRecordApart;
    packed.append(std::to_string(record.file)).append(1, kFieldApart);
    packed.append(text.substr(record.from, record.note_from - record.from)).append(1, kFieldApart);
    packed.append(text.substr(record.note_from, record.to - record.note_from)).append(1, kFieldApart);
    packed.append(answers.code).append(1, kFieldApart);
    if (advised[record.answers] == 0) packed.append(answers.advice);
    advised[record.answers] = 1;
  }
  return packed.c_str();
}
