// The page's view of the records: the files read, checked and counted by the
// same code as the terminal's --summary, and handed to the page to draw
// (web/page/records_view.js) through Module.view, one call per piece.

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "records/summary.h"

// How many files the view holds: the kept records first, then each file
// added to it.
EM_JS(int, mceval_view_file_count, (), { return Module.view.files.length; });
// A file's bytes, copied into malloc'ed memory; their count in *size.
EM_JS(char*, mceval_view_file, (int file, int* size), {
  const bytes = Module.view.files[file];
  const buffer = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, buffer);
  HEAP32[size >> 2] = bytes.length;
  return buffer;
});
// The file does not begin with the record header; nothing of it is counted.
EM_JS(void, mceval_view_refused, (int file), { Module.view.refused(file); });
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

void hand_over(bool all, const records::NoteSummary& note) {
  mceval_view_note(all ? 1 : 0, note.note.c_str(), note.evaluations, note.felt.data());
  for (const records::AdviceCount& advice : note.advice) mceval_view_advice(advice.advice.c_str(), advice.count);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void mceval_view_summarise() {
  std::vector<records::Record> all;
  std::vector<int> file_of;
  const int files = mceval_view_file_count();
  for (int file = 0; file < files; ++file) {
    std::optional<records::RecordText> text = records::read_records(file_text(file));
    if (!text) {
      mceval_view_refused(file);
      continue;
    }
    for (const records::BadLine& bad : text->bad_lines) {
      mceval_view_bad_line(file, static_cast<int>(bad.line), bad.reason.c_str());
    }
    for (records::Record& record : text->records) {
      all.push_back(std::move(record));
      file_of.push_back(file);
    }
  }
  const records::Summary summary = records::summarise(all);
  for (const records::NoteSummary& note : summary.notes) hand_over(false, note);
  hand_over(true, summary.all);
  for (const std::size_t i : records::newest_first(all)) {
    const records::Record& record = all[i];
    mceval_view_record(file_of[i], record.recorded_at.c_str(), record.note.c_str(), record.answers.code_text().c_str(),
                       record.advice.c_str());
  }
}
