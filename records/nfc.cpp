/*
 * Normalizes UTF-8 text so that canonically equal spellings become the same bytes. The text is
 * decoded to code points, each is broken down fully, the marks are put in canonical order, and the
 * result is joined again in place and encoded. Joining relies on the earlier steps, since it
 * judges what blocks a mark by the sorted classes. The table lookups are binary searches, so the
 * tables must stay sorted by the keys compared here.
 */
#include "records/nfc.h"

#include <algorithm>
#include <vector>

#include "console/encoding/utf8.h"
#include "records/nfc_table.h"

namespace records {

namespace {

// Hangul syllables are composed and decomposed by arithmetic, as the
// standard gives it, not by table.
constexpr char32_t kSBase = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
// One below the first trailing consonant, so that an offset of 0 means the syllable has none.
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

// A character absent from the table has class 0, that of a starter.
std::uint8_t combining_class(char32_t c) {
  const auto& table = nfc_table::kClasses;
  const auto* found =
      std::lower_bound(table.begin(), table.end(), c, [](const nfc_table::Class& e, char32_t v) { return e.code < v; });
  return found != table.end() && found->code == c ? found->ccc : 0;
}

void decompose(char32_t c, std::vector<char32_t>& out) {
  // For U+D55C the index is 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0 gives
  // U+1161, and 10588 % 28 = 4 gives U+11AB.
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t index = c - kSBase;
    out.push_back(kLBase + index / kNCount);
    out.push_back(kVBase + (index % kNCount) / kTCount);
    if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
    return;
  }
  const auto& table = nfc_table::kDecompositions;
  const auto* found = std::lower_bound(table.begin(), table.end(), c,
                                       [](const nfc_table::Decomposition& e, char32_t v) { return e.code < v; });
  if (found == table.end() || found->code != c) {
    out.push_back(c);
    return;
  }
  // The first part may itself decompose, hence the recursion; a second of 0 marks a mapping to a
  // single character.
  decompose(found->first, out);
  if (found->second != 0) decompose(found->second, out);
}

// The primary composite of the two, or 0.
char32_t composite(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  // Only a syllable without a trailing consonant takes one: U+D558 and U+11AB give U+D55C.
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const auto& table = nfc_table::kComposites;
  const auto* found = std::lower_bound(table.begin(), table.end(), std::pair{first, second},
                                       [](const nfc_table::Composite& e, const std::pair<char32_t, char32_t>& v) {
                                         return e.first != v.first ? e.first < v.first : e.second < v.second;
                                       });
  return found != table.end() && found->first == first && found->second == second ? found->code : 0;
}

// Marks in canonical order: each run of non-starters sorted by class,
// keeping the order of equal ones.
void reorder(std::vector<char32_t>& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (combining_class(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && combining_class(text[end]) != 0) ++end;
    // Starters bound the run and never move; the sort must be stable because the order of marks of
    // equal class carries meaning.
    std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = end;
  }
}

// Each character joined to the last starter before it where a composite
// exists and no character between them blocks it (one of the same or a
// higher class, or a starter).
void compose(std::vector<char32_t>& text) {
  if (text.empty()) return;
  // Above any class a std::uint8_t can hold.
  constexpr int kNoStarter = 256;
  std::size_t starter = 0;
  int last_class = combining_class(text[0]) == 0 ? 0 : kNoStarter;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char32_t c = text[i];
    const int c_class = combining_class(c);
    // A last class of 0 means c directly follows the starter, so even another starter may join, as
    // Hangul vowels do. After an unjoined mark of class 220, one of 230 can still join, but a
    // second 220 cannot.
    if (last_class != kNoStarter && (last_class < c_class || last_class == 0)) {
      if (const char32_t joined = composite(text[starter], c); joined != 0) {
        text[starter] = joined;
        continue;
      }
    }
    if (c_class == 0) starter = kept;
    // A non-starter before any starter blocks nothing and joins nothing.
    if (c_class == 0 || last_class != kNoStarter) last_class = c_class;
    // kept never passes i, so writing in place overwrites no character still to be read.
    text[kept++] = c;
  }
  text.resize(kept);
}

}  // namespace

std::string nfc(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(utf8);
  }
  std::vector<char32_t> text;
  for (std::size_t i = 0; i < utf8.size();) {
    const console::utf8::Decoded decoded = console::utf8::decode(utf8.data() + i, utf8.size() - i);
    // One bad sequence returns the whole input unchanged, dropping what was decoded so far.
    if (decoded.verdict != console::utf8::Verdict::kComplete) return std::string(utf8);
    decompose(decoded.code_point, text);
    i += decoded.length;
  }
  reorder(text);
  compose(text);
  std::string out;
  for (const char32_t c : text) console::utf8::append(c, out);
  return out;
}

}  // namespace records
