#include "console/browser_host.h"

#include <emscripten.h>

#include <cstdlib>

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
