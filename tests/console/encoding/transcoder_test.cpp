// Code page 932 to the terminal and back, as the terminal console does it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/encoding/transcoder.h"

namespace {

using console::KeyDecoder;
using console::OutputEncoder;

// All writes go through the one encoder in order, so a lead byte that ends one write can meet its
// trail byte in the next. Nothing is flushed: a lead byte still held after the last write is not
// in the result.
std::string encode_all(OutputEncoder& encoder, std::initializer_list<std::string> writes) {
  std::string out;
  for (const std::string& w : writes) encoder.encode(w, out);
  return out;
}

// Each call gives a new encoder with no byte held over. The check is an EXPECT because gtest's
// ASSERT macros return without a value and do not compile in a function that returns one.
std::unique_ptr<OutputEncoder> utf8_encoder() {
  std::string error;
  auto encoder = OutputEncoder::create("UTF-8", error);
  EXPECT_TRUE(encoder) << error;
  return encoder;
}

// One encoder is given the writes in turn, and utf8 is everything it puts out over all of them,
// not the output of the last. The name becomes part of the test's name, so it must be unique in
// the suite and made of letters, digits and underscores.
struct EncodeCase {
  std::string name;
  std::vector<std::string> writes;
  std::string utf8;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeToUtf8 : public ::testing::TestWithParam<EncodeCase> {};

// The pieces stay separate because the cut is often the point. 0x82 then 0x50 must join into a
// full-width one although 0x50 alone is "P"; 0x82 then "5" (0x35, below the lowest trail byte
// 0x40) must lose the lead byte and keep the digit.
TEST_P(EncodeToUtf8, GivesTheTerminalTheseBytes) {
  auto encoder = utf8_encoder();
  std::string out;
  for (const std::string& w : GetParam().writes) encoder->encode(w, out);
  EXPECT_EQ(out, GetParam().utf8);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToUtf8,
    ::testing::Values(EncodeCase{"Ascii", {"abc\r\n\t\x07\x1b[33m"}, "abc\r\n\t\x07\x1b[33m"},
                      EncodeCase{"FullWidthDigit", {"\x82\x50"}, "１"},
                      EncodeCase{"FullWidthMinusAndCircle", {"\x81\x7c\x82\x6e"}, "－Ｏ"},
                      EncodeCase{"HalfWidthKatakana", {"\xb1\xdf\xa1"}, "ｱﾟ｡"},
                      EncodeCase{"LeadByteWaitsForItsTrail", {"\x82", "\x50"}, "１"},
                      EncodeCase{"LeadByteThenEscape", {"\x82", "\x1b[0m"}, "\x1b[0m"},
                      EncodeCase{"LeadByteThenBell", {"\x82\x07"}, "\x07"},
                      EncodeCase{"LeadByteThenDigit", {"\x82", "5"}, "5"},
                      EncodeCase{"TwoLeadBytesMakeAPair", {"\x82", "\x82", "\x50"}, "ｂP"},
                      EncodeCase{"UnassignedPairKeepsItsWidth", {"\x85\x40x"}, "??x"},
                      EncodeCase{"UnusedSingleBytesAreDropped", {"\x80\xa0\xfd\xfe\xffx"}, "x"},
                      EncodeCase{"ReturnPromptInPairs", {" m", " \x82", "\xc6\x83", "\x4c"}, " m とキ"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(OutputEncoder, SplittingAtAnyByteGivesTheSameOutput) {
  // Fifteen bytes mixing ASCII, pairs and half-width katakana. The trail bytes 0x4c, 0x5b, 0x50
  // and 0x42 are also ASCII characters, so a lead byte forgotten at a cut would show up as a stray
  // "L", "[", "P" or "B".
  const std::string text = " m \x82\xc6\x83\x4c\x81\x5b\xb1\xb2\x82\x50\x81\x42";
  auto whole = utf8_encoder();
  std::string expected;
  whole->encode(text, expected);
  // Both ends are included, so the first and last rounds also pass an empty write. Split 4 is the
  // first to cut a pair, leaving 0x82 in one write and 0xc6 in the other.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    // A new encoder for each split keeps one round's state out of the next.
    auto encoder = utf8_encoder();
    EXPECT_EQ(encode_all(*encoder, {text.substr(0, split), text.substr(split)}), expected) << "split " << split;
  }
}

// The cp932 bytes are what the application writes, and bytes is the same text in the terminal's
// codeset.
struct LegacyCase {
  std::string codeset;
  std::string cp932;
  std::string bytes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.codeset; }

class EncodeToLegacy : public ::testing::TestWithParam<LegacyCase> {};

// The full-width minus of the table's marks has another code point in the
// JIS-based encodings; it must still arrive as their full-width minus.
TEST_P(EncodeToLegacy, KeepsEveryCharacterOfTheTexts) {
  std::string error;
  auto encoder = OutputEncoder::create(GetParam().codeset, error);
  // Stops the test here when the system's converter lacks the codeset, before the empty pointer
  // would be used below.
  ASSERT_TRUE(encoder) << error;
  std::string out;
  encoder->encode(GetParam().cp932, out);
  // For EUC-JP, 81 7c becomes a1 dd, 82 6e becomes a3 cf, and the single byte b1 grows to two, 8e
  // b1. The length may change, but no character may turn into a question mark or vanish.
  EXPECT_EQ(out, GetParam().bytes);
}

// There is no name generator here: "EUC-JP" has a hyphen, which gtest does not allow in a test
// name. The cases are numbered from 0, and PrintTo tells which codeset one is.
INSTANTIATE_TEST_SUITE_P(Codesets, EncodeToLegacy,
                         ::testing::Values(LegacyCase{"SHIFT_JIS", "\x81\x7c\x82\x6e\xb1", "\x81\x7c\x82\x6e\xb1"},
                                           LegacyCase{"EUC-JP", "\x81\x7c\x82\x6e\xb1", "\xa1\xdd\xa3\xcf\x8e\xb1"},
                                           LegacyCase{"CP932", "\x81\x7c\x82\x6e", "\x81\x7c\x82\x6e"}));

TEST(OutputEncoder, AnUnknownCodesetIsRefused) {
  std::string error;
  EXPECT_FALSE(OutputEncoder::create("NO-SUCH-CODESET", error));
  // The message must hold the name that was asked for, so that whoever set the codeset can see
  // which one was refused.
  EXPECT_NE(error.find("NO-SUCH-CODESET"), std::string::npos);
}

std::unique_ptr<KeyDecoder> utf8_decoder() {
  std::string error;
  auto decoder = KeyDecoder::create("UTF-8", error);
  EXPECT_TRUE(decoder) << error;
  return decoder;
}

// Each element of reads stands for what one read from the terminal returned. The keys are code
// page 932 bytes, with "?" for a key or character that has no form there.
struct DecodeCase {
  std::string name;
  std::vector<std::string> reads;
  std::string keys;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeFromUtf8 : public ::testing::TestWithParam<DecodeCase> {};

// There is no flush, so a case sees only what decode gives out by itself. That is why several
// cases end in a digit: it settles what came before it, and shows that the key after it is not
// swallowed.
TEST_P(DecodeFromUtf8, GivesTheseKeyBytes) {
  auto decoder = utf8_decoder();
  std::string keys;
  for (const std::string& r : GetParam().reads) decoder->decode(r, keys);
  EXPECT_EQ(keys, GetParam().keys);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFromUtf8,
    ::testing::Values(DecodeCase{"Ascii", {"2\r m\t\x03"}, "2\r m\t\x03"},
                      DecodeCase{"ArrowKeyIsOneUnknownKey", {"\x1b[A" "1"}, "?1"},
                      DecodeCase{"FunctionKeyDigitsAreNoChoice", {"\x1b[15~"}, "?"},
                      DecodeCase{"ApplicationModeKey", {"\x1bOP"}, "?"},
                      DecodeCase{"KeySequenceSplitAcrossReads", {"\x1b[1", "5~3"}, "?3"},
                      DecodeCase{"KeySequenceSplitAfterItsEscape", {"\x1b", "[A" "1"}, "?1"},
                      DecodeCase{"EscapeThenEscapeKey", {"\x1b", "\x1b", "2"}, "\x1b\x1b" "2"},
                      DecodeCase{"EscapeThenADigit", {"\x1b" "1"}, "\x1b" "1"},
                      DecodeCase{"EscapeBeforeAnArrow", {"\x1b\x1b[B"}, "\x1b?"},
                      DecodeCase{"BrokenSequenceEndsBeforeItsStray", {"\x1b[1\r"}, "?\r"},
                      DecodeCase{"FullWidthOne", {"１"}, "\x82\x50"},
                      DecodeCase{"FullWidthN", {"ｎ"}, "\x82\x8e"},
                      DecodeCase{"HalfWidthKatakana", {"ｱ"}, "\xb1"},
                      DecodeCase{"SplitAcrossReads", {"\xef", "\xbc", "\x91" "1"}, "\x82\x50" "1"},
                      DecodeCase{"NotInCodePage932", {"😀x"}, "?x"},
                      DecodeCase{"Accented", {"é"}, "?"},
                      DecodeCase{"InvalidBytes", {"\xff\xfe" "1"}, "??1"},
                      DecodeCase{"LoneContinuation", {"\x80" "2"}, "?2"},
                      DecodeCase{"TruncatedThenAscii", {"\xe3\x81" "3"}, "??3"},
                      DecodeCase{"Nul", {std::string(1, '\0')}, std::string(1, '\0')},
                      DecodeCase{"LineFeedIsEnter", {"\n" "1\n"}, "\r" "1\r"},
                      DecodeCase{"KeypadEnterIsEnter", {"\x1bOM" "1"}, "\r" "1"},
                      DecodeCase{"KeypadEnterSplitAcrossReads", {"\x1bO", "M"}, "\r"},
                      DecodeCase{"LineFeedEndsAnIncompleteCharacter", {"\xe3\x81", "\n"}, "??\r"},
                      DecodeCase{"OtherKeypadKeysAreUnknown", {"\x1bOq" "\x1bOm"}, "??"},
                      DecodeCase{"CsiMIsNoEnter", {"\x1b[1;5M"}, "?"},
                      DecodeCase{"X10MouseReportAtColumnSeventeen", {"\x1b[M 1!" "2"}, "?2"},
                      DecodeCase{"X10MouseReportOfHighBytes", {"\x1b[M\xff\x80\xe3" "2"}, "?2"},
                      DecodeCase{"X10MouseReportSplitAcrossReads", {"\x1b[", "M", " 1", "!" "3"}, "?3"},
                      DecodeCase{"X10MouseReportOfDeletesThenAnArrow", {"\x1b[M\x7f\x7f\x7f\x1b[A"}, "??"},
                      DecodeCase{"ControlByteBreaksOffAMouseReport", {"\x1b[M 1\r"}, "?\r"},
                      DecodeCase{"SgrMouseReport", {"\x1b[<0;17;5M" "\x1b[<0;17;5m" "1"}, "??1"},
                      DecodeCase{"SgrMouseReportSplitAcrossReads", {"\x1b[<0;1", "8;5", "M2"}, "?2"},
                      DecodeCase{"BracketedPasteIsItsKeys", {"\x1b[200~" "21\r1\x1b[201~" "0"}, "21\r10"},
                      DecodeCase{"BracketsSplitAcrossReads", {"\x1b[2", "00~2", "1\x1b", "[20", "1~", "3"}, "213"},
                      DecodeCase{"KeysInAPasteAreKeysAsTyped", {"\x1b[200~" "\x1b[A\n１\x1b[201~"}, "?\r\x82\x50"},
                      DecodeCase{"AnEndWithoutAStartIsNoKey", {"1\x1b[201~" "2"}, "12"},
                      DecodeCase{"OtherTildeKeysStayUnknown", {"\x1b[2~" "\x1b[202~" "\x1b[200;1~"}, "???"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(KeyDecoder, AnIncompleteSequenceWaitsAndIsGivenUpOnFlush) {
  auto decoder = utf8_decoder();
  std::string keys;
  // The first two bytes of a three-byte character, which 0x82 would complete.
  decoder->decode("\xe3\x81", keys);
  EXPECT_EQ(keys, "");
  EXPECT_TRUE(decoder->has_pending());
  decoder->flush(keys);
  // Given up on by flush, the two bytes are one question mark together. Broken off by another byte
  // instead, as in the TruncatedThenAscii case, they are one each.
  EXPECT_EQ(keys, "?");
  EXPECT_FALSE(decoder->has_pending());
  decoder->decode("\x81\x82", keys);  // the rest of it, too late: two strays
  // The keys pile up in the same string: one question mark from the flush and two from the strays.
  // These come without another flush, since a continuation byte with no lead has nothing to wait
  // for.
  EXPECT_EQ(keys, "???");
}

// Some of these bytes are characters by themselves in code page 932, 0xb1 being a half-width
// katakana, so passing one through unconverted would make a key of it.
TEST(KeyDecoder, NoKeystrokeBecomesAKeyThatAPromptAccepts) {
  // Every single byte above ASCII is, on its own, not UTF-8.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    auto decoder = utf8_decoder();
    std::string keys;
    decoder->decode(std::string{static_cast<char>(byte)}, keys);
    // Needed for the lead bytes, which decode may hold back for their continuation. With it, each
    // value must come to exactly one question mark.
    decoder->flush(keys);
    EXPECT_EQ(keys, "?") << "byte " << byte;
  }
}

TEST(KeyDecoder, ALoneEscapeWaitsAndIsTheEscapeKeyWhenNothingFollows) {
  auto decoder = utf8_decoder();
  std::string keys;
  decoder->decode("\x1b", keys);
  EXPECT_EQ(keys, "");
  EXPECT_TRUE(decoder->has_pending());
  decoder->flush(keys);
  EXPECT_EQ(keys, "\x1b");
  // The same decoder goes on after the flush. With "[" behind it the escape has begun a key
  // sequence, so giving up on it yields one unknown key, not an escape and a bracket.
  decoder->decode("\x1b[", keys);
  decoder->flush(keys);
  EXPECT_EQ(keys, "\x1b?");
}

// Key sequences that stop short wait for the rest, and are one key each when
// it never comes.
TEST(KeyDecoder, KeySequencesCutShortWaitAndAreOneUnknownKeyOnFlush) {
  // The four stop at different points: a mouse report with none, then two, of the three bytes that
  // follow its "M", a keypad or function key without its last byte, and an SGR mouse report amid
  // its numbers.
  for (const std::string cut : {"\x1b[M", "\x1b[M 1", "\x1bO", "\x1b[<0;17"}) {
    auto decoder = utf8_decoder();
    std::string keys;
    decoder->decode(cut, keys);
    // The message leaves out the first byte, the escape, so that printing a failure does not send
    // the terminal a control sequence.
    EXPECT_EQ(keys, "") << cut.substr(1);
    EXPECT_TRUE(decoder->has_pending()) << cut.substr(1);
    decoder->flush(keys);
    EXPECT_EQ(keys, "?") << cut.substr(1);
  }
}

// Digits are parameters and never end a sequence, so only a limit on its length can. The exact
// limit is left open: some output must come without a flush from these 102 bytes, and neither the
// escape nor the bracket may be in it.
TEST(KeyDecoder, AnEndlessSequenceIsCutOffInsteadOfHeldBack) {
  auto decoder = utf8_decoder();
  std::string keys;
  decoder->decode("\x1b[" + std::string(100, '1'), keys);
  EXPECT_FALSE(keys.empty());
  EXPECT_EQ(keys.find_first_not_of("?1"), std::string::npos);
}

// Between a paste's brackets the rest of it is on its way, whatever the
// reads it comes in.
TEST(KeyDecoder, KnowsWhenAPasteIsUnderWay) {
  auto decoder = utf8_decoder();
  std::string keys;
  // This turns true with the first start bracket and stays so after the paste has ended, while
  // in_paste follows the paste itself.
  EXPECT_FALSE(decoder->brackets_pastes());
  // Cut here, the sequence could still become a start, an end or another key, so no paste has
  // begun yet.
  decoder->decode("1\x1b[20", keys);
  EXPECT_FALSE(decoder->in_paste());
  decoder->decode("0~x", keys);
  EXPECT_TRUE(decoder->in_paste());
  EXPECT_TRUE(decoder->brackets_pastes());
  // An end bracket without its "~" has not ended anything: the paste goes on until the sequence is
  // whole.
  decoder->decode("y\x1b[201", keys);
  EXPECT_TRUE(decoder->in_paste());
  decoder->decode("~", keys);
  EXPECT_FALSE(decoder->in_paste());
  EXPECT_TRUE(decoder->brackets_pastes());
  EXPECT_EQ(keys, "1xy");
}

TEST(KeyDecoder, ReadsEucJpKeys) {
  std::string error;
  auto decoder = KeyDecoder::create("EUC-JP", error);
  ASSERT_TRUE(decoder) << error;
  std::string keys;
  // Two pairs, a3 b1 and a1 dd, which become 82 50 and 81 7c.
  decoder->decode("\xa3\xb1\xa1\xdd", keys);  // full-width one and minus
  EXPECT_EQ(keys, "\x82\x50\x81\x7c");
}

TEST(KeyDecoder, TakesTheBracketsOffAPasteOfEucJpKeys) {
  std::string error;
  auto decoder = KeyDecoder::create("EUC-JP", error);
  ASSERT_TRUE(decoder) << error;
  std::string keys;
  // The character is cut between reads just after the start bracket, and its second byte comes
  // right before the end bracket. The held byte 0xa3 must survive the paste's state, and the
  // brackets must not be taken for part of the character.
  decoder->decode("\x1b[200~\xa3", keys);
  decoder->decode("\xb1\x1b[201~", keys);
  EXPECT_EQ(keys, "\x82\x50");
  EXPECT_FALSE(decoder->in_paste());
}

}  // namespace
