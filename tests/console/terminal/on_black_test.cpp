// The renditions a terminal console sends, put on black: read back through a
// terminal emulator, every rendition the application sets leaves the
// terminal's pen on black with the foreground asked for.
#include "console/terminal/on_black.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/screen_copy.h"

namespace {

using console::Colour;
using console::OnBlack;
using console::Rendition;
using console::ScreenCopy;

constexpr Colour kBlack{Colour::Kind::indexed, 0};
constexpr Colour kWhite{Colour::Kind::indexed, 7};

Colour indexed(unsigned index) { return {Colour::Kind::indexed, index}; }

// The pen after the console's first bytes and then the application's, as
// the terminal takes them.
Rendition pen_after(const std::vector<std::string>& pieces) {
  OnBlack on_black;
  std::string sent(console::kWhiteOnBlack);
  for (const std::string& piece : pieces) on_black.pass(piece, sent);
  ScreenCopy terminal(2, 10);
  terminal.feed(sent);
  return terminal.image().pen;
}

struct Case {
  std::string name;
  std::vector<std::string> pieces;
  Colour foreground;
  Colour background;
  bool bold = false;
};

class Renditions : public ::testing::TestWithParam<Case> {};

TEST_P(Renditions, LeaveThePenOnBlackWithTheForegroundAskedFor) {
  const Rendition pen = pen_after(GetParam().pieces);
  EXPECT_EQ(pen.foreground, GetParam().foreground);
  EXPECT_EQ(pen.background, GetParam().background);
  EXPECT_EQ(pen.bold, GetParam().bold);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Renditions,
    ::testing::Values(Case{"NothingYet", {}, kWhite, kBlack}, Case{"Normal", {"\x1b[0m"}, kWhite, kBlack},
                      Case{"NormalWithoutAParameter", {"\x1b[m"}, kWhite, kBlack},
                      Case{"Yellow", {"\x1b[0m", "\x1b[33m"}, indexed(3), kBlack},
                      Case{"YellowThenNormal", {"\x1b[33m", "\x1b[0m"}, kWhite, kBlack},
                      Case{"NormalInPieces", {"\x1b[33m", "\x1b", "[", "0", "m"}, kWhite, kBlack},
                      Case{"DefaultForeground", {"\x1b[36m\x1b[39m"}, kWhite, kBlack},
                      Case{"DefaultBackground", {"\x1b[49m"}, kWhite, kBlack},
                      Case{"ABackgroundAskedFor", {"\x1b[0;41m"}, kWhite, indexed(1)},
                      Case{"NormalAfterABackground", {"\x1b[41m", "\x1b[0;32m"}, indexed(2), kBlack},
                      Case{"BoldGreen", {"\x1b[0;1;32m"}, indexed(2), kBlack, true},
                      Case{"Indexed", {"\x1b[0;38;5;200m"}, indexed(200), kBlack},
                      Case{"IndexedBackground", {"\x1b[48;5;0;33m"}, indexed(3), kBlack},
                      Case{"NormalAmidText", {"ab\x1b[0mcd"}, kWhite, kBlack}),
    [](const auto& info) { return info.param.name; });

// Nothing but renditions gains anything: text, the cursor, the erase and
// private modes pass as they are.
TEST(OnBlack, LeavesEverythingElseAsItIs) {
  const std::string bytes = "\x1b[?25h\x1b[2J\x1b[H\x1b[10;10H\x82\xa0\x1b[?7l\x1b[33mtext\x07";
  OnBlack on_black;
  std::string out;
  on_black.pass(bytes, out);
  EXPECT_EQ(out, bytes);
}

TEST(OnBlack, AddsToANormalRenditionOnlyWhatPutsItOnBlack) {
  OnBlack on_black;
  std::string out;
  on_black.pass("\x1b[0m\x1b[37m\x1b[39m", out);
  EXPECT_EQ(out, "\x1b[0m\x1b[37;40m\x1b[37m\x1b[39m\x1b[37m");
}

}  // namespace
