/*
 * Looks a fault up in the word table and puts its number into the chosen language's text.
 */
#include "records/fault.h"

#include <algorithm>

namespace records {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, which is therefore not searched again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string fault_words(Fault fault, int n, bool japanese) {
  // Every Fault needs its row in kFaultWords, as the match is used directly.
  const auto* words =
      std::find_if(kFaultWords.begin(), kFaultWords.end(), [&](const FaultWords& w) { return w.fault == fault; });
  std::string text(japanese ? words->japanese : words->english);
  replace_all(text, "{n}", std::to_string(n));
  replace_all(text, "{s}", n == 1 ? "" : "s");
  return text;
}

}  // namespace records
