#include "console/browser_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

// The calls of Module.host, as console/browser_host.h describes them. Each
// wait is an async import, so the program is suspended (ASYNCIFY) and the
// browser is idle until the page resolves it.

EM_JS(void, mceval_host_write, (const char* bytes, int size),
      { Module.host.write(HEAPU8.slice(bytes, bytes + size)); });

// The keys come back as malloc'ed UTF-8 bytes, their count in *size.
EM_ASYNC_JS(char*, mceval_host_keys, (int* size), {
  const keys = await Module.host.keys();
  const length = lengthBytesUTF8(keys);
  const buffer = _malloc(length + 1);
  stringToUTF8(keys, buffer, length + 1);
  HEAP32[size >> 2] = length;
  return buffer;
});

EM_ASYNC_JS(void, mceval_host_pause, (double milliseconds), { await Module.host.pause(milliseconds); });

EM_ASYNC_JS(void, mceval_host_end, (int status), { await Module.host.end(status); });

EM_JS(void, mceval_host_fail, (const char* reason), { Module.host.fail(UTF8ToString(reason)); });

EM_JS(void, mceval_host_record, (const char* code, int code_size, const char* advice, int advice_size),
      { Module.host.record(UTF8ToString(code, code_size), UTF8ToString(advice, advice_size)); });

namespace console::host {

void write(std::string_view utf8) { mceval_host_write(utf8.data(), static_cast<int>(utf8.size())); }

std::string keys() {
  int size = 0;
  char* typed = mceval_host_keys(&size);
  std::string keys(typed, static_cast<std::size_t>(size));
  std::free(typed);
  return keys;
}

void pause(double milliseconds) { mceval_host_pause(milliseconds); }

void end(int status) {
  mceval_host_end(status);
  // The page never resolves the end; should it ever, nothing may run on.
  std::abort();
}

void fail(const char* reason) { mceval_host_fail(reason); }

void record(std::string_view code, std::string_view advice) {
  mceval_host_record(code.data(), static_cast<int>(code.size()), advice.data(), static_cast<int>(advice.size()));
}

}  // namespace console::host

// The calls of Module.view, as console/browser_host.h describes them.

// A file's bytes, copied into malloc'ed memory; their count in *size.
EM_JS(char*, mceval_view_file, (int file, int* size), {
  const bytes = Module.view.files[file];
  const buffer = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, buffer);
  HEAP32[size >> 2] = bytes.length;
  return buffer;
});

EM_JS(void, mceval_view_file_said, (int file, const char* words, int words_size),
      { Module.view.fileSaid(file, UTF8ToString(words, words_size)); });

EM_JS(void, mceval_view_bad_line, (int file, int line, const char* reason, int reason_size),
      { Module.view.badLine(file, line, UTF8ToString(reason, reason_size)); });

EM_JS(void, mceval_view_note, (int all, const char* note, int note_size, int evaluations, const int* felt, int count), {
  Module.view.note(all > 0, UTF8ToString(note, note_size), evaluations,
                   Array.from(HEAP32.subarray(felt >> 2, (felt >> 2) + count)));
});

EM_JS(void, mceval_view_advice, (const char* advice, int advice_size, int count),
      { Module.view.advice(UTF8ToString(advice, advice_size), count); });

namespace console::view {

namespace {

int size_of(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

std::string file(int file) {
  int size = 0;
  const std::unique_ptr<char, decltype(&std::free)> bytes(mceval_view_file(file, &size), &std::free);
  return {bytes.get(), static_cast<std::size_t>(size)};
}

void file_said(int file, std::string_view words) { mceval_view_file_said(file, words.data(), size_of(words)); }

void bad_line(int file, int line, std::string_view reason) {
  mceval_view_bad_line(file, line, reason.data(), size_of(reason));
}

void note(bool all, std::string_view note, int evaluations, std::span<const int> felt) {
  mceval_view_note(all ? 1 : 0, note.data(), size_of(note), evaluations, felt.data(), static_cast<int>(felt.size()));
}

void advice(std::string_view advice, int count) { mceval_view_advice(advice.data(), size_of(advice), count); }

}  // namespace console::view
