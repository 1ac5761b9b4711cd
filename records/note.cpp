#include "records/note.h"

#include "console/encoding/converter.h"
#include "console/encoding/utf8.h"

namespace records {

namespace {

// The whole text through the system's converter; nothing when a byte is not
// valid or the text ends inside a character.
std::optional<std::string> legacy_to_utf8(std::string_view text, const std::string& codeset) {
  console::Converter converter("UTF-8", codeset.c_str());
  if (!converter.ok()) return std::nullopt;
  // Four bytes of UTF-8 at most for each byte of a legacy codeset.
  std::string out(text.size() * 4 + 4, '\0');
  const console::Converter::Step step = converter.convert(text, out.data(), out.size());
  if (step.error != 0 || step.consumed != text.size()) return std::nullopt;
  out.resize(step.produced);
  return out;
}

}  // namespace

std::optional<std::string> note_as_utf8(std::string_view note, const std::string& codeset, std::string& error) {
  std::optional<std::string> converted =
      console::is_utf8(codeset) ? std::optional<std::string>(note) : legacy_to_utf8(note, codeset);
  const std::string shown_codeset = console::is_utf8(codeset) ? "UTF-8" : codeset;
  if (!converted) {
    error = "the note is not valid " + shown_codeset + " text";
    return std::nullopt;
  }
  const std::string& text = *converted;
  for (std::size_t i = 0; i < text.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(text.data() + i, text.size() - i);
    if (decoded.verdict != console::utf8::Verdict::kComplete) {
      error = "the note is not valid " + shown_codeset + " text";
      return std::nullopt;
    }
    if (console::utf8::is_control(decoded.code_point)) {
      error = "the note holds a control character";
      return std::nullopt;
    }
    i += decoded.length;
  }
  return converted;
}

}  // namespace records
