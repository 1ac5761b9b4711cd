// Drawing a kept screen again: what reaches a terminal of the window's size,
// read back through a second copy standing in for that terminal.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/encoding/converter.h"
#include "console/encoding/output_encoder.h"
#include "console/encoding/utf8.h"
#include "console/terminal/screen_copy.h"
#include "console/terminal/screen_redraw.h"
#include "expected_screens.h"
#include "script.h"

namespace {

using console::Colour;
using console::ScreenCell;
using console::ScreenCopy;
using console::ScreenImage;
using console::WindowSize;

std::string redraw(const ScreenImage& image, WindowSize window) {
  console::Converter to_utf8("UTF-8", "UTF-32LE");
  return console::redraw_screen(image, window, [&to_utf8](char32_t character, std::string& out) {
    return to_utf8.convert_code_point(character, out);
  });
}

// A screen of the application's kind: colours, wide and half-width
// characters, a line that fills the width, blank rows, the cursor after a
// prompt and the prompt's colour still set.
ScreenImage sample_screen() {
  ScreenCopy copy(24, 80);
  copy.feed("\x1b[2J\x1b[H\x1b[0m\r\n                 ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験\r\n");
  copy.feed("\x1b[32m\x1b[8;5H１．直線路のﾊﾝﾄﾞﾙ・シミー？");
  copy.feed("\x1b[37m\x1b[15;1H" + std::string(80, '='));
  copy.feed("\x1b[36m\x1b[12;38Hの中の中の中の中の中の中の中の中の中の中の中");
  copy.feed("\x1b[33m\x1b[24;5H m とキーイン，オプニング・メニューに戻ります。");
  return copy.image();
}

// A terminal that showed something else entirely before the redraw.
void clutter(ScreenCopy& terminal, WindowSize window) {
  for (int row = 1; row <= window.rows; ++row) {
    terminal.feed("\x1b[" + std::to_string(row) + ";1H\x1b[41;35m" + std::string(window.columns, '#'));
  }
  terminal.feed("\x1b[1m\x1b[3;7H");
}

ScreenImage shown_after_redraw(const ScreenImage& image, WindowSize window) {
  ScreenCopy terminal(window.rows, window.columns);
  clutter(terminal, window);
  terminal.feed(redraw(image, window));
  return terminal.image();
}

// Written blanks and erased cells look the same, and the right half of a
// wide character takes the look of its left half (libvterm leaves there
// whatever rendition the cell had before).
bool looks_the_same(const ScreenCell& a, const ScreenCell& b) {
  if (a.width == 0 || b.width == 0) return a.width == b.width;
  const auto text = [](const ScreenCell& c) { return c.erased() ? std::u32string(U" ") : c.characters; };
  return text(a) == text(b) && a.width == b.width && a.rendition == b.rendition;
}

// The cell the window should show: the image's, or blank outside it.
ScreenCell expected_cell(const ScreenImage& image, int row, int column, WindowSize window) {
  if (row > image.rows || column > image.columns) return ScreenCell{};
  ScreenCell cell = image.at(row, column);
  // A wide character cut by the window's edge is not drawn.
  if (cell.width == 2 && column == window.columns) cell = ScreenCell{U" ", 1, cell.rendition};
  return cell;
}

void expect_shown(const ScreenImage& image, WindowSize window) {
  const ScreenImage shown = shown_after_redraw(image, window);
  for (int row = 1; row <= window.rows; ++row) {
    for (int column = 1; column <= window.columns; ++column) {
      ASSERT_TRUE(looks_the_same(shown.at(row, column), expected_cell(image, row, column, window)))
          << "row " << row << " column " << column << " of a " << window.rows << "x" << window.columns << " window";
    }
  }
  EXPECT_EQ(shown.cursor_row, std::min(image.cursor_row, window.rows));
  EXPECT_EQ(shown.cursor_column, std::min(image.cursor_column, window.columns));
  EXPECT_EQ(shown.pen, image.pen);
  EXPECT_EQ(shown.cursor_visible, image.cursor_visible);
}

TEST(Redraw, AWindowOfTheScreensSizeShowsItAgainCellForCell) {
  const ScreenImage image = sample_screen();
  ASSERT_EQ(image.cursor_row, 24);
  ASSERT_EQ(image.pen.foreground, (Colour{Colour::Kind::indexed, 3}));
  expect_shown(image, {24, 80});
}

TEST(Redraw, ASmallerWindowShowsWhatFitsClippedAndNeverWrapped) {
  const ScreenImage image = sample_screen();
  // 40 columns cut the cyan row in the middle of a wide character.
  ASSERT_EQ(image.at(12, 40).width, 2);
  for (const WindowSize window : {WindowSize{10, 40}, WindowSize{24, 39}, WindowSize{1, 1}, WindowSize{23, 80}}) {
    expect_shown(image, window);
  }
}

TEST(Redraw, TheCursorIsShownOrHiddenAsItWas) {
  for (const bool visible : {true, false}) {
    ScreenCopy copy(24, 80);
    copy.feed(visible ? "\x1b[?25l\x1b[?25h" : "\x1b[?25l");
    const ScreenImage image = copy.image();
    ASSERT_EQ(image.cursor_visible, visible);
    ScreenCopy terminal(24, 80);
    terminal.feed(visible ? "\x1b[?25l" : "");
    terminal.feed(redraw(image, {24, 80}));
    EXPECT_EQ(terminal.image().cursor_visible, visible);
  }
}

TEST(Redraw, ALargerWindowShowsTheScreenAndBlanksTheRest) { expect_shown(sample_screen(), {30, 100}); }

TEST(Redraw, WritesOnlyWhatTheRowsHoldAndEndsWithTheCursorAndPen) {
  ScreenCopy copy(3, 6);
  copy.feed("\x1b[33mab\x1b[3;5H\x1b[1;32mcd");
  copy.feed("\x1b[2;2H");
  EXPECT_EQ(redraw(copy.image(), {3, 6}),
            "\x1b[0m"
            "\x1b[1;1H\x1b[0;33mab\x1b[0m\x1b[K"
            "\x1b[2;1H\x1b[K"
            "\x1b[3;1H    \x1b[0;1;32mcd"
            "\x1b[2;2H\x1b[?25h");
}

TEST(Redraw, ACharacterTheTerminalCannotShowBecomesQuestionMarksAsWideAsIt) {
  ScreenCopy copy(1, 10);
  copy.feed("aＭb");
  const std::string bytes = console::redraw_screen(copy.image(), {1, 10}, [](char32_t character, std::string& out) {
    if (character > 0x7F) return false;
    out += static_cast<char>(character);
    return true;
  });
  EXPECT_NE(bytes.find("a??b"), std::string::npos) << bytes;
}

// On a terminal of another encoding the copy reads the bytes that terminal
// was sent, so a redraw sends back the very same characters, also where the
// encodings differ in the code point they give a symbol (the minus sign).
TEST(Redraw, ATerminalOfAnotherEncodingGetsItsOwnBytesBack) {
  const std::string euc_jp_text = "\xa3\xcd\xa3\xcf\xa1\xdd\xb2\xfe";  // "ＭＯ－改" in EUC-JP
  console::Converter to_utf8("UTF-8", "EUC-JP");
  console::Converter to_terminal("EUC-JP", "UTF-32LE");
  ASSERT_TRUE(to_utf8.ok() && to_terminal.ok());
  ScreenCopy copy(2, 10);
  copy.feed("\x1b[2;2H" + euc_jp_text, to_utf8);
  const ScreenImage image = copy.image();
  EXPECT_EQ(image.at(2, 2).characters, U"Ｍ");
  const std::string bytes = console::redraw_screen(
      image, {2, 10},
      [&to_terminal](char32_t character, std::string& out) { return to_terminal.convert_code_point(character, out); });
  EXPECT_NE(bytes.find("\x1b[2;1H " + euc_jp_text), std::string::npos);
}

}  // namespace

namespace {

std::string row_of(const ScreenImage& image, int row) {
  std::string text;
  for (int column = 1; column <= image.columns; ++column) {
    for (const char32_t c : image.at(row, column).characters) text += static_cast<char>(c);
  }
  return text;
}

// The copy keeps a long run's bytes only up to a limit and gives them to
// the emulator on the way; nothing may be lost or reordered at that point:
// the first row written stays, and each later row shows its last line.
TEST(Copy, ALongRunKeepsEveryByteInOrder) {
  ScreenCopy copy(24, 80);
  copy.feed("\x1b[2J\x1b[24;1H\x1b[33mkept from the start");
  constexpr int kLines = 3000;  // some 60 KiB, past what the copy keeps unread
  for (int line = 0; line < kLines; ++line) {
    copy.feed("\x1b[" + std::to_string(1 + line % 23) + ";1H\x1b[Kline " + std::to_string(line));
  }
  const ScreenImage image = copy.image();
  EXPECT_EQ(row_of(image, 24), "kept from the start");
  for (int row = 1; row <= 23; ++row) {
    const int last = kLines - 1 - ((kLines - 1) % 23 - (row - 1) + 23) % 23;
    EXPECT_EQ(row_of(image, row), "line " + std::to_string(last)) << row;
  }
  EXPECT_EQ(image.pen.foreground, (Colour{Colour::Kind::indexed, 3}));
}

}  // namespace

namespace {

// Every distinct character past ASCII on the application's screens.
std::vector<std::string> characters_on_the_screens() {
  std::vector<std::string> texts = {expected::kOpeningMenu,        expected::kMenuPrompt,
                                    expected::kReturnPrompt,       expected::kFarewell,
                                    expected::kTablePrompt,        expected::kNextQuestionPrompt,
                                    expected::kAnswerInstructions, expected::kCorrespondenceScreen};
  texts.insert(texts.end(), expected::kQuestions.begin(), expected::kQuestions.end());
  for (const auto* advice : {&expected::kAllClear, &expected::kBankAngle, &expected::kBrakeSystem,
                             &expected::kPowertrainTuning, &expected::kVibrationMeasurement, &expected::kFrameRigidity,
                             &expected::kWheelAlignmentFault, &expected::kCasterTrailFault,
                             &expected::kSteeringAxisFault, &expected::kTyreFault, &expected::kWeightDistributionFault,
                             &expected::kSeparateProblems, &expected::kAllAffirmative, &expected::kCannotJudge}) {
    for (const expected::AdviceLine& line : *advice) texts.push_back(line.text);
  }
  std::set<std::string> characters;
  for (const std::string& text : texts) {
    for (std::size_t at = 0; at < text.size();) {
      const auto lead = static_cast<unsigned char>(text[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (length > 1) characters.insert(text.substr(at, length));
      at += length;
    }
  }
  return {characters.begin(), characters.end()};
}

// The copy and its redraw on a terminal of the codeset, as the terminal
// console keeps them: the application's bytes through the output encoder.
class TerminalOf {
 public:
  explicit TerminalOf(const std::string& codeset) : codeset_(codeset) {
    std::string error;
    encoder_ = console::OutputEncoder::create(codeset, error);
    if (codeset != "UTF-8") {
      to_utf8_ = std::make_unique<console::Converter>("UTF-8", codeset.c_str());
      to_terminal_ = std::make_unique<console::Converter>(codeset.c_str(), "UTF-32LE");
    }
  }
  bool ok() const { return encoder_ && (!to_utf8_ || (to_utf8_->ok() && to_terminal_->ok())); }
  std::string encode(const std::string& cp932_bytes) {
    std::string out;
    encoder_->encode(cp932_bytes, out);
    return out;
  }
  void feed(ScreenCopy& copy, const std::string& bytes) {
    if (to_utf8_) {
      copy.feed(bytes, *to_utf8_);
    } else {
      copy.feed(bytes);
    }
  }
  std::string redraw(const ScreenImage& image) {
    console::Converter* to_terminal = to_terminal_.get();
    return console::redraw_screen(image, {image.rows, image.columns}, [to_terminal](char32_t c, std::string& out) {
      if (to_terminal == nullptr) {
        console::utf8::append(c, out);
        return true;
      }
      return to_terminal->convert_code_point(c, out);
    });
  }

 private:
  std::string codeset_;
  std::unique_ptr<console::OutputEncoder> encoder_;
  std::unique_ptr<console::Converter> to_utf8_;
  std::unique_ptr<console::Converter> to_terminal_;
};

// A character takes as many columns as it has bytes in code page 932, as on
// the PC console, whatever the terminal's encoding: in the copy, and so in
// where its redraw leaves the cursor; and the redraw sends the terminal the
// bytes it was sent.
TEST(Copy, EveryCharacterOnTheScreensIsAsWideInEveryEncoding) {
  const std::vector<std::string> characters = characters_on_the_screens();
  ASSERT_GT(characters.size(), 300u);
  for (const std::string codeset : {"UTF-8", "EUC-JP", "SHIFT_JIS"}) {
    TerminalOf terminal(codeset);
    ASSERT_TRUE(terminal.ok()) << codeset;
    for (const std::string& character : characters) {
      const std::string cp932_bytes = testing_support::cp932(character);
      const int columns = static_cast<int>(cp932_bytes.size());
      const std::string sent = terminal.encode(cp932_bytes);
      ScreenCopy copy(1, 8);
      terminal.feed(copy, "a" + sent + "b");
      const ScreenImage image = copy.image();
      EXPECT_EQ(image.at(1, 2).width, columns) << codeset << " " << character;
      EXPECT_EQ(image.at(1, 2 + columns).characters, U"b") << codeset << " " << character;
      EXPECT_EQ(image.cursor_column, 3 + columns) << codeset << " " << character;
      EXPECT_NE(terminal.redraw(image).find("a" + sent + "b"), std::string::npos) << codeset << " " << character;
    }
  }
}

}  // namespace
