// What the page and the program must agree on, handed to the page's build:
// web/assemble.mjs asks the program for them and makes them the page's
// module mceval:shared, so that the page holds no copy of its own.

#include <emscripten.h>

#include <chrono>
#include <string>

#include "console/browser_host.h"
#include "console/console.h"
#include "console/encoding/key_decoder.h"
#include "evaluation/paced_output.h"
#include "evaluation/questionnaire.h"
#include "records/csv_record.h"

namespace {

// The form goes into the JSON as it stands: nothing in it needs escaping.
static_assert(records::kTimeStampForm.find_first_of("\"\\") == std::string_view::npos);

std::string shared_constants() {
  using Milliseconds = std::chrono::duration<double, std::milli>;
  const double pause_step_ms = std::chrono::duration_cast<Milliseconds>(evaluation::kPauseStepTime).count();
  return "{\"kColumns\":" + std::to_string(console::kPageColumns) + ",\"kRows\":" + std::to_string(console::kPageRows) +
         ",\"kQuestionCount\":" + std::to_string(evaluation::kQuestionCount) +
         ",\"kLongestKeySequence\":" + std::to_string(console::kLongestKeySequence) +
         ",\"kTypedAheadKeys\":" + std::to_string(console::kTypedAheadKeys) +
         ",\"kPauseStepMs\":" + std::to_string(pause_step_ms) + ",\"kTimeStampForm\":\"" +
         std::string(records::kTimeStampForm) + "\"}";
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* mceval_shared_constants() {
  static const std::string constants = shared_constants();
  return constants.c_str();
}
