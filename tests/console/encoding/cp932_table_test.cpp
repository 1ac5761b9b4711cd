// On a UTF-8 terminal the console converts with the build's tables instead of
// the system's converter. Whatever the bytes, the keys and the screen must be
// what the converter would have made of them: each check here runs the same
// input through both and compares. glibc's "ISO-10646/UTF8/" is UTF-8 under a
// name the console does not take for UTF-8, so it goes through iconv.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/encoding/converter.h"
#include "console/encoding/cp932_table.h"
#include "console/encoding/transcoder.h"

namespace {

using console::KeyDecoder;
using console::OutputEncoder;

constexpr const char* kUtf8ThroughIconv = "ISO-10646/UTF8/";

struct Pair {
  std::unique_ptr<KeyDecoder> table;
  std::unique_ptr<KeyDecoder> iconv;
};

template <typename Coder>
std::unique_ptr<Coder> make(const char* codeset) {
  std::string error;
  auto coder = Coder::create(codeset, error);
  EXPECT_TRUE(coder) << error;
  return coder;
}

std::string keys_of(KeyDecoder& decoder, const std::vector<std::string>& reads) {
  std::string keys;
  for (const std::string& r : reads) decoder.decode(r, keys);
  decoder.flush(keys);
  return keys;
}

std::string screen_of(OutputEncoder& encoder, const std::vector<std::string>& writes) {
  std::string out;
  for (const std::string& w : writes) encoder.encode(w, out);
  return out;
}

// Bytes where UTF-8's verdicts change: ASCII, continuation bytes at their
// edges, every kind of lead byte, those that begin overlong forms,
// surrogates and code points past U+10FFFF, and bytes UTF-8 never uses.
const std::vector<unsigned char> kEdgeBytes = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                               0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                               0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF};

TEST(TableConversion, KeysFromEveryShortRunOfEdgeBytesAsTheConverterGivesThem) {
  auto table = make<KeyDecoder>("UTF-8");
  auto iconv = make<KeyDecoder>(kUtf8ThroughIconv);
  std::vector<std::string> runs = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& run : runs) {
      for (const unsigned char b : kEdgeBytes) longer.push_back(run + static_cast<char>(b));
    }
    for (const std::string& run : longer) {
      // Whole, and cut after its first byte as two reads would cut it.
      ASSERT_EQ(keys_of(*table, {run}), keys_of(*iconv, {run})) << testing::PrintToString(run);
      ASSERT_EQ(keys_of(*table, {run.substr(0, 1), run.substr(1)}), keys_of(*iconv, {run.substr(0, 1), run.substr(1)}))
          << testing::PrintToString(run);
    }
    runs = std::move(longer);
  }
}

TEST(TableConversion, KeysForEveryCodePointAsTheConverterGivesThem) {
  auto table = make<KeyDecoder>("UTF-8");
  auto iconv = make<KeyDecoder>(kUtf8ThroughIconv);
  std::string text;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp == 0x1B || (cp >= 0xD800 && cp <= 0xDFFF)) continue;  // ESC begins a key sequence
    text.clear();
    if (cp < 0x80) {
      text += static_cast<char>(cp);
    } else if (cp < 0x800) {
      text = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      text = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      text = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    ASSERT_EQ(keys_of(*table, {text}), keys_of(*iconv, {text})) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(TableConversion, ScreenForEveryByteAndPairAsTheConverterGivesIt) {
  auto table = make<OutputEncoder>("UTF-8");
  auto iconv = make<OutputEncoder>(kUtf8ThroughIconv);
  for (int first = 0; first <= 0xFF; ++first) {
    for (int second = 0; second <= 0xFF; ++second) {
      // A trailing "x" shows whether the second byte was taken or dropped.
      const std::string bytes = {static_cast<char>(first), static_cast<char>(second), 'x'};
      ASSERT_EQ(screen_of(*table, {bytes}), screen_of(*iconv, {bytes})) << first << " " << second;
      ASSERT_EQ(screen_of(*table, {bytes.substr(0, 1), bytes.substr(1)}),
                screen_of(*iconv, {bytes.substr(0, 1), bytes.substr(1)}))
          << first << " " << second;
    }
  }
}

TEST(TableConversion, RandomBytesBothWaysAsTheConverterGivesThem) {
  auto table_in = make<KeyDecoder>("UTF-8");
  auto iconv_in = make<KeyDecoder>(kUtf8ThroughIconv);
  auto table_out = make<OutputEncoder>("UTF-8");
  auto iconv_out = make<OutputEncoder>(kUtf8ThroughIconv);
  std::mt19937 random(932);  // fixed: a failure shows the same bytes every run
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 12);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> pieces(3);
    for (std::string& piece : pieces) {
      for (int i = length(random); i > 0; --i) piece += static_cast<char>(byte(random));
    }
    ASSERT_EQ(keys_of(*table_in, pieces), keys_of(*iconv_in, pieces)) << testing::PrintToString(pieces);
    ASSERT_EQ(screen_of(*table_out, pieces), screen_of(*iconv_out, pieces)) << testing::PrintToString(pieces);
  }
}

// The mapping itself, each way, against the converter it was taken from:
// the comparisons above go through it on both sides.
TEST(Cp932Table, EveryByteAndPairReadsAsTheConverterReadsIt) {
  console::Converter iconv(console::kCodePoints, "CP932");
  ASSERT_TRUE(iconv.ok());
  std::vector<std::string> characters;
  for (int first = 0; first <= 0xFF; ++first) {
    characters.push_back({static_cast<char>(first)});
    for (int second = 0; second <= 0xFF; ++second)
      characters.push_back({static_cast<char>(first), static_cast<char>(second)});
  }
  for (const std::string& character : characters) {
    char32_t expected = 0;
    const bool converts = iconv.to_code_point(character, expected);
    const std::optional<char32_t> read = console::cp932::to_code_point(character);
    ASSERT_EQ(read.has_value(), converts) << testing::PrintToString(character);
    if (converts) {
      ASSERT_EQ(static_cast<std::uint32_t>(*read), static_cast<std::uint32_t>(expected))
          << testing::PrintToString(character);
    }
  }
}

TEST(Cp932Table, EveryCodePointIsWrittenAsTheConverterWritesIt) {
  console::Converter iconv("CP932", console::kCodePoints);
  ASSERT_TRUE(iconv.ok());
  std::string expected;
  std::string written;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    expected.clear();
    written.clear();
    // glibc takes the tag characters (U+E0000 on) and writes nothing for
    // them: no bytes, so no code page 932 form.
    const bool converts = iconv.convert_code_point(cp, expected) && !expected.empty();
    ASSERT_EQ(console::cp932::append_bytes(cp, written), converts)
        << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(written, expected) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
