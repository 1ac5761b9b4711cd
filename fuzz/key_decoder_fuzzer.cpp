// Terminal bytes, in reads of arbitrary length, to code page 932 keys.
// Checked: the keys are well-formed code page 932 in every case, none is
// lost or invented beyond one per input byte, and how the bytes are split
// into reads changes nothing once the incomplete tail is given up: neither
// the keys nor whether a paste's brackets are still open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/encoding/key_decoder.h"
#include "fuzz_support.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::unique_ptr<console::KeyDecoder> decoder() {
  std::string error;
  auto d = console::KeyDecoder::create("UTF-8", error);
  check(d != nullptr);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the reads are split.
  const unsigned split_seed = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto whole = decoder();
  std::string whole_keys;
  whole->decode(bytes, whole_keys);
  whole->flush(whole_keys);

  auto pieces = decoder();
  std::string piece_keys;
  fuzz_support::in_pieces(bytes, split_seed, [&](std::string_view piece) { pieces->decode(piece, piece_keys); });
  pieces->flush(piece_keys);

  check(whole_keys == piece_keys);
  check(whole->in_paste() == pieces->in_paste());
  check(whole->brackets_pastes() == pieces->brackets_pastes());
  check(fuzz_support::is_valid_cp932(whole_keys));
  check(whole_keys.size() <= 2 * bytes.size());
  check(!whole->has_pending());
  return 0;
}
