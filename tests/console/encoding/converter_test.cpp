// The whole-text conversion the screen copy reads a legacy terminal's output
// with: every byte the converter does not take still stands for one column.

#include "console/encoding/converter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string euc_jp;
  std::string utf8;
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Converter, ConvertAllTakesEveryByteAndMarksWhatItCannotConvert) {
  // clang-format off
  const Case cases[] = {
      {"plain", "\xa4\xa2" "a", "\xe3\x81\x82" "a"},
      {"a byte no character begins with", "\xa4\xa2\xff" "a", "\xe3\x81\x82?a"},
      {"a lead byte cut off at the end", "a\xa4", "a?"},
      {"a lead byte before a byte that is no trail", "\xa4" "a", "?a"},
      {"more than one buffer of output", repeated("\xa4\xa2", 2000), repeated("\xe3\x81\x82", 2000)},
  };
  // clang-format on
  console::Converter to_utf8("UTF-8", "EUC-JP");
  ASSERT_TRUE(to_utf8.ok());
  for (const Case& c : cases) {
    std::string out = "kept ";
    to_utf8.convert_all(c.euc_jp, out);
    EXPECT_EQ(out, "kept " + c.utf8) << c.name;
  }
}

}  // namespace
