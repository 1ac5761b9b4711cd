// mceval in a web page: the same evaluation on the page's console.

#include <emscripten.h>

#include <memory>
#include <string>

#include "console/browser_console.h"
#include "evaluation/main_loop.h"
#include "records/csv_record.h"

// Tells the page why the program could not start.
EM_JS(void, mceval_host_fail, (const char* reason), { Module.host.fail(UTF8ToString(reason)); });
// Hands the page an evaluation to keep: the five answers ("10110") and the
// advice's first line, both UTF-8.
EM_JS(void, mceval_host_record, (const char* code, const char* advice),
      { Module.host.record(UTF8ToString(code), UTF8ToString(advice)); });

namespace {

// The page keeps the records, with its note and its clock.
class PageRecords final : public evaluation::RecordKeeper {
 public:
  void keep(const evaluation::CompletedEvaluation& evaluation) override {
    mceval_host_record(records::answer_code(evaluation).c_str(), records::cp932_to_utf8(evaluation.advice).c_str());
  }
};

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<console::BrowserConsole> page = console::BrowserConsole::open(error);
  if (!page) {
    mceval_host_fail(error.c_str());
    return 1;
  }
  PageRecords records;
  evaluation::run_evaluation(*page, records);
}
