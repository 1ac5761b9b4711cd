// Conversion between the application's code page 932 bytes and the
// terminal's encoding. Code page 932 itself is looked up in the tables the
// build took from the system's converter; UTF-8 is converted here, and only
// a legacy codeset (Shift_JIS, EUC-JP) is left to the system's converter
// (iconv), opened for it alone. Both ways are stateful across calls, since a
// character may come in two pieces.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/encoding/key_decoder.h"
#include "console/encoding/output_encoder.h"

namespace console {

// Both ways for one terminal codeset.
struct Transcoder {
  std::unique_ptr<OutputEncoder> encoder;
  std::unique_ptr<KeyDecoder> decoder;
};

// Nothing, with the reason in error, when the converter lacks either way.
std::optional<Transcoder> open_transcoder(const std::string& terminal_codeset, std::string& error);

}  // namespace console
