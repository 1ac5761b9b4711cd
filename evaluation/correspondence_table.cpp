#include "evaluation/correspondence_table.h"

#include <string_view>

#include "console/encoding/cp932_literal.h"
#include "evaluation/colours.h"

namespace evaluation {

namespace {

using console::Text;

// The screen as it stands, row 1 to row 22. Each byte takes one column; the
// marks stand at columns 15, 25, 35, 43, 51 and 59 of the five mark rows.
// Between marks stand full-width spaces, except the gap before the last mark
// of the braking row, which is one full-width and four half-width spaces.
constexpr Text kCorrespondenceScreenText =
    u8"\r\n"
    u8"\t自動二輪車の操縦安定性の兆候と異常部位の相対表\r\n"
    u8"        (ﾌﾟﾛｸﾞﾗﾐｨﾝｸﾞにこのような相対表の整理が必要です)\r\n"
    u8"兆候＼部位  前後車輪  ｷｬｽﾀ角  操舵回転  ﾀｲﾔ  前後重量  ｻｽﾍﾟﾝｼｮﾝ\r\n"
    u8"            不正列    &ﾄﾚﾙ不正  軸系    不正  分布不正  不正\r\n"
    u8"--------------------------------------------------------------------\r\n"
    u8"中定速\r\n"
    u8"ﾊﾝﾄﾞﾙｼﾐｰ      －　　　　－　　　　Ｏ　　　Ｏ　　　－　　　－\r\n"
    u8"\r\n"
    u8"ﾊﾞﾝｷﾝｸﾞ \r\n"
    u8"不安定　　　　Ｏ　　　　Ｏ　　　　Ｏ　　　－　　　Ｏ　　　Ｏ\r\n"
    u8"\r\n"
    u8"制動不安定    Ｏ　　　　Ｏ　　　　－　　　Ｏ　　　Ｏ　    －\r\n"
    u8"\r\n"
    u8"発進\r\n"
    u8"横揺れ大      Ｏ　　　　Ｏ　　　　Ｏ　　　Ｏ　　　Ｏ　　　Ｏ\r\n"
    u8"\r\n"
    u8"高速ﾊﾝﾄﾞﾙ\r\n"
    u8"振動漸増      －　　　　Ｏ　　　　Ｏ　　　－　　　－　　　Ｏ\r\n"
    u8"\r\n"
    u8"---------------------------------------------------------------------\r\n"
    u8"        今回のﾌﾟﾛｸﾞﾗﾑ作成の基とした対応表の基本"_cp932;
static_assert(kCorrespondenceScreenText.size() == 778);

constexpr Text kTablePromptText = u8"nとｷｰｲﾝ "_cp932;
static_assert(kTablePromptText.size() == 8);

constexpr int kTablePromptRow = 23;
constexpr int kTablePromptColumn = 0;  // the console counts it as column 1
constexpr int kQuestionnaireKey = 'n';

// The screen text and kCorrespondenceTable say the same thing twice; the
// build stops if they ever disagree.
constexpr std::array<int, kSymptomCount> kMarkRows = {8, 11, 13, 16, 19};
constexpr std::array<int, kSuspectPartCount> kMarkColumns = {15, 25, 35, 43, 51, 59};
constexpr std::string_view kSuspectMark = u8"Ｏ"_cp932;
constexpr std::string_view kClearMark = u8"－"_cp932;

// Plain index loops: they stay constant expressions in sanitized builds too.
constexpr bool line_end_at(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n';
}

constexpr std::string_view screen_row(int row) {
  const std::string_view text = kCorrespondenceScreenText;
  std::size_t begin = 0;
  for (int r = 1; r < row; ++r) {
    while (begin < text.size() && !line_end_at(text, begin)) ++begin;
    begin += 2;
  }
  std::size_t end = begin;
  while (end < text.size() && !line_end_at(text, end)) ++end;
  return text.substr(begin, end - begin);
}
static_assert(screen_row(22).size() == 47);

constexpr bool screen_matches_table() {
  for (std::size_t s = 0; s < kMarkRows.size(); ++s) {
    const std::string_view row = screen_row(kMarkRows[s]);
    if (row.size() != 60) return false;
    for (std::size_t p = 0; p < kMarkColumns.size(); ++p) {
      const std::string_view mark = row.substr(static_cast<std::size_t>(kMarkColumns[p] - 1), 2);
      if (mark != (kCorrespondenceTable[s][p] ? kSuspectMark : kClearMark)) return false;
    }
  }
  return true;
}
static_assert(screen_matches_table());

}  // namespace

Screen show_correspondence_table(console::Console& console) {
  console.clear_screen();
  console.set_text_attribute(kNormal);
  console.write_text(kCorrespondenceScreenText);
  console.move_cursor(kTablePromptRow, kTablePromptColumn);
  console.set_text_attribute(kYellow);
  console.write_text(kTablePromptText);
  const int key = console.read_nonblank_key();
  console.new_line();
  // Back to the menu without the start-up control text of a new cycle.
  return key == kQuestionnaireKey ? Screen::Questionnaire : Screen::OpeningMenu;
}

}  // namespace evaluation
