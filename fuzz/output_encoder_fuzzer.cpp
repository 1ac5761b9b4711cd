// Code page 932 bytes, written in pieces of arbitrary length, to UTF-8.
// Checked: the terminal always gets valid UTF-8, no control byte is lost
// (ESC, BEL, CR, LF reach the terminal in order, so sequences stay whole),
// and the split does not change the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/control_bytes.h"
#include "console/encoding/output_encoder.h"
#include "fuzz_support.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::unique_ptr<console::OutputEncoder> encoder() {
  std::string error;
  auto e = console::OutputEncoder::create("UTF-8", error);
  check(e != nullptr);
  return e;
}

std::string controls(const std::string& bytes) {
  std::string found;
  for (char c : bytes) {
    if (c == console::kEscape || c == console::kBell || c == console::kCarriageReturn || c == console::kLineFeed)
      found += c;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the writes are split.
  const unsigned split_seed = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto whole = encoder();
  std::string whole_out;
  whole->encode(bytes, whole_out);

  auto pieces = encoder();
  std::string piece_out;
  fuzz_support::in_pieces(bytes, split_seed, [&](std::string_view piece) { pieces->encode(piece, piece_out); });

  check(whole_out == piece_out);
  check(fuzz_support::is_valid_utf8(whole_out));
  check(controls(whole_out) == controls(bytes));
  check(whole_out.size() <= 3 * bytes.size());
  return 0;
}
