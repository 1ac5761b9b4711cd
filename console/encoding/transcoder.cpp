/*
 * Opens the output encoder and key decoder for one codeset together; if either fails, the result
 * is empty and error carries its reason.
 */
#include "console/encoding/transcoder.h"

#include <utility>

namespace console {

std::optional<Transcoder> open_transcoder(const std::string& terminal_codeset, std::string& error) {
  Transcoder transcoder;
  transcoder.encoder = OutputEncoder::create(terminal_codeset, error);
  if (!transcoder.encoder) return std::nullopt;
  transcoder.decoder = KeyDecoder::create(terminal_codeset, error);
  if (!transcoder.decoder) return std::nullopt;
  return transcoder;
}

}  // namespace console
