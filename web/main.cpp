// mceval in a web page: the same evaluation on the page's console.

#include <emscripten.h>

#include <memory>
#include <string>

#include "console/browser_console.h"
#include "evaluation/main_loop.h"

// Tells the page why the program could not start.
EM_JS(void, mceval_host_fail, (const char* reason), { Module.host.fail(UTF8ToString(reason)); });

int main() {
  std::string error;
  std::unique_ptr<console::BrowserConsole> page = console::BrowserConsole::open(error);
  if (!page) {
    mceval_host_fail(error.c_str());
    return 1;
  }
  evaluation::run_evaluation(*page);
}
