// Record files read back and counted by note, and the table the terminal
// prints of them. The records are made by the program's own writer, so that
// what it writes is what it reads.
#include "records/summary.h"
#include "console/encoding/cp932_utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/encoding/utf8.h"
#include "evaluation/diagnosis.h"
#include "records/csv_record.h"
#include "records/fault.h"
#include "records/nfc.h"
#include "records/summary_report.h"

namespace records {
// This sits in namespace records because GoogleTest finds PrintTo by argument-dependent lookup, in
// the namespace of the type it prints. A failed comparison of bad lines then shows the line number
// and reason instead of raw bytes.
void PrintTo(const BadLine& b, std::ostream* os) { *os << "line " << b.line << ": " << b.reason; }
}  // namespace records

namespace {

using records::BadLine;

// The UTF-8 byte order mark. The reader takes a file with or without one, but two in a row before
// the header make it another kind of file.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeaderLine = "recorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n";
const std::string kNewFile = kBom + kHeaderLine;  // what a new file begins with

evaluation::GivenAnswers evaluation_of(const std::string& code) {
  return *evaluation::GivenAnswers::of(std::stoll(code));
}

std::string advice_of(const std::string& code) {
  return console::cp932_to_utf8(evaluation::first_advice_line(evaluation::diagnose(std::stoll(code))));
}

// A record line as the program writes it, CRLF included.
std::string line(const std::string& code, const std::string& note, int minute = 5) {
  return records::format_record(records::local_time(2026, 12, 21, 9, minute, 0, 9 * 3600), note, evaluation_of(code));
}

// Drops every carriage return, not just those before a line feed, which turns the writer's CRLF
// text into one with line feeds only.
std::string lf(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// What a text reads as: each record's line, note and code, then the bad lines.
struct Read {
  // The first three vectors run in step: the same index in each belongs to the same record.
  std::vector<std::size_t> lines;
  std::vector<std::string> notes;
  std::vector<std::string> codes;
  std::vector<BadLine> bad;
};

Read read(const std::string& text) {
  const std::optional<records::RecordText> got = records::read_records(text);
  if (!got) ADD_FAILURE() << "taken for another kind of file";
  Read read;
  if (!got) return read;
  for (const records::Record& record : got->records) {
    read.lines.push_back(record.line);
    read.notes.push_back(record.note);
    read.codes.push_back(record.answers.code_text());
  }
  read.bad = got->bad_lines;
  return read;
}

class Gathered final : public records::RecordReader::Handler {
 public:
  void record(const records::Record& record, records::RecordReader::Encoding /*encoding*/) override {
    read.lines.push_back(record.line);
    read.notes.push_back(record.note);
    read.codes.push_back(record.answers.code_text());
  }
  void bad_line(const BadLine& bad) override { read.bad.push_back(bad); }
  Read read;
};

Read read_in_pieces(const std::string& text, std::size_t piece) {
  Gathered gathered;
  records::RecordReader reader(gathered);
  for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(std::string_view(text).substr(at, piece));
  reader.finish();
  EXPECT_EQ(reader.start(), records::RecordReader::Start::kHeader);
  return gathered.read;
}

TEST(ReadRecords, EveryCodeTheWriterWritesReadsBackAsItsAnswersAndAdvice) {
  for (int number = 0; number < 32; ++number) {
    std::string code;
    for (int bit = 4; bit >= 0; --bit) code += (number >> bit & 1) != 0 ? '1' : '0';
    const std::optional<records::RecordText> got = records::read_records(kNewFile + line(code, "n"));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->records.size(), 1u) << code << ": " << (got->bad_lines.empty() ? "" : got->bad_lines[0].reason);
    const records::Record& record = got->records[0];
    EXPECT_EQ(record.answers.code_text(), code);
    for (std::size_t q = 0; q < code.size(); ++q) EXPECT_EQ(record.answers.felt(q), code[q] == '1') << code;
    EXPECT_EQ(record.advice, advice_of(code));
    EXPECT_EQ(record.recorded_at, "2026-12-21T09:05:00+09:00");
    EXPECT_EQ(record.line, 2u);
  }
}

// Notes as RFC 4180 quotes them come back as they were given.
TEST(ReadRecords, QuotedNotesComeBackWhole) {
  // The last note has a full-width comma, which is a different character from the ASCII one that
  // separates fields.
  const std::vector<std::string> notes = {"", "rider A, soft tyres", "say \"hi\"", "\"", ",", "ライダーＡ，ｿﾌﾄ"};
  std::string text = kNewFile;
  for (const std::string& note : notes) text += line("10110", note);
  const Read got = read(text);
  EXPECT_EQ(got.notes, notes);
  EXPECT_EQ(got.bad, std::vector<BadLine>{});
}

struct FileCase {
  // Becomes part of the test's name, so it has to be unique among the cases and made of letters
  // and digits only.
  std::string name;
  std::string text;
  std::vector<std::size_t> lines;  // of the records taken
  std::vector<std::string> notes;
  std::vector<BadLine> bad;
};

// Without this GoogleTest would describe a failing case by dumping the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ReadFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadFile, TakesTheRecordsAndNamesEveryOtherLine) {
  const Read got = read(GetParam().text);
  EXPECT_EQ(got.lines, GetParam().lines);
  EXPECT_EQ(got.notes, GetParam().notes);
  EXPECT_EQ(got.bad, GetParam().bad);
}

// A file read as it comes, a few bytes at a time (a pipe's pieces), reads
// as the whole of it does, wherever its pieces end.
TEST_P(ReadFile, ReadsTheSameInPieces) {
  const Read whole = read(GetParam().text);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
    if (piece < 7 && GetParam().text.size() > 100000) continue;
    const Read pieces = read_in_pieces(GetParam().text, piece);
    EXPECT_EQ(pieces.lines, whole.lines) << piece;
    EXPECT_EQ(pieces.notes, whole.notes) << piece;
    EXPECT_EQ(pieces.bad, whole.bad) << piece;
  }
}

const std::string kCodeMismatch = "the code does not match the answers";
const std::string kNotClosed = "a quoted field is not closed";

std::string cr(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c != '\n') out += c;
  }
  return out;
}

std::vector<FileCase> file_cases() {
  const std::string a = line("10110", "A");
  const std::string b = line("00000", "B");
  const std::string tyre = advice_of("10110");
  return {
      {"TheHeaderAlone", kNewFile, {}, {}, {}},
      {"TheHeaderWithoutItsLineEnd", kBom + "recorded_at,note,q1,q2,q3,q4,q5,code,advice", {}, {}, {}},
      {"TwoNotes", kNewFile + a + b + a, {2, 3, 4}, {"A", "B", "A"}, {}},
      {"WithoutTheMark", kHeaderLine + a + b, {2, 3}, {"A", "B"}, {}},
      {"WithLineFeedsOnly", lf(kNewFile + a + b), {2, 3}, {"A", "B"}, {}},
      {"WithoutTheLastLineEnd", kNewFile + a + b.substr(0, b.size() - 2), {2, 3}, {"A", "B"}, {}},
      {"AnEmptyLineHoldsNothing", kNewFile + a + "\r\n" + b, {2, 4}, {"A", "B"}, {}},
      // cat one.csv two.csv: the second file's header in the middle.
      {"JoinedWithMarks", kNewFile + a + kNewFile + b, {2, 4}, {"A", "B"}, {}},
      {"JoinedWithoutMarks", kHeaderLine + a + kHeaderLine + b, {2, 4}, {"A", "B"}, {}},
      {"JoinedOneWithAMarkOneWithout",
       kHeaderLine + a + kNewFile + b + lf(kHeaderLine + a),
       {2, 4, 6},
       {"A", "B", "A"},
       {}},
      // A record cut short by a lost write, and the next on a line of its own.
      {"ALineCutShort", kNewFile + a.substr(0, 30) + "\r\n" + b, {3}, {"B"}, {{2, "4 fields, not 9"}}},
      {"TooManyFields", kNewFile + a.substr(0, a.size() - 2) + ",x\r\n" + b, {3}, {"B"}, {{2, "10 fields, not 9"}}},
      {"AnotherHeaderInTheMiddle",
       kNewFile + a + kBom + "recorded_at,rider,answers\r\n" + b,
       {2, 4},
       {"A", "B"},
       {{3, "a header other than the record header"}}},
      {"AnAnswerNotZeroOrOne",
       kNewFile + "2026-12-21T09:05:00+09:00,A,1,0,2,1,0,10210," + tyre + "\r\n" + b,
       {3},
       {"B"},
       {{2, "q3 is not 0 or 1"}}},
      {"AnAnswerLeftEmpty",
       kNewFile + "2026-12-21T09:05:00+09:00,A,1,0,1,1,,1011," + tyre + "\r\n",
       {},
       {},
       {{2, "q5 is not 0 or 1"}}},
      {"ACodeNotTheAnswers",
       kNewFile + "2026-12-21T09:05:00+09:00,A,1,0,1,1,0,10111," + tyre + "\r\n",
       {},
       {},
       {{2, kCodeMismatch}}},
      // A spreadsheet takes the code for a number: 01100 comes back as 1100.
      {"ACodeWithoutItsLeadingZeros",
       kNewFile + "2026-12-21T09:05:00+09:00,A,0,0,0,0,0,0," + advice_of("00000") + "\r\n" +
           "2026-12-21T09:05:00+09:00,B,0,1,1,0,0,1100," + advice_of("01100") + "\r\n",
       {2, 3},
       {"A", "B"},
       {}},
      {"ACodeThatIsNoNumber",
       kNewFile + "2026-12-21T09:05:00+09:00,A,0,1,1,0,0,+1100," + advice_of("01100") + "\r\n" +
           "2026-12-21T09:05:00+09:00,A,0,0,0,0,0,," + advice_of("00000") + "\r\n" +
           "2026-12-21T09:05:00+09:00,A,0,1,1,0,0,11000," + advice_of("01100") + "\r\n",
       {},
       {},
       {{2, kCodeMismatch}, {3, kCodeMismatch}, {4, kCodeMismatch}}},
      {"AnAdviceTheAnswersDoNotGive",
       kNewFile + "2026-12-21T09:05:00+09:00,A,0,0,0,0,0,00000," + tyre + "\r\n",
       {},
       {},
       {{2, "the advice is not the one the answers give"}}},
      {"AnAdviceCutShort",
       kNewFile + "2026-12-21T09:05:00+09:00,A,1,0,1,1,0,10110," + tyre.substr(0, 12) + "\r\n",
       {},
       {},
       {{2, "the advice is not the one the answers give"}}},
      {"ATimeOfAnotherForm",
       kNewFile + "20/12/2026 14:05,A,1,0,1,1,0,10110," + tyre + "\r\n",
       {},
       {},
       {{2, "recorded_at is not a local time with its offset"}}},
      {"ANoteWithAControlCharacter",
       kNewFile + line("10110", "\x1b[2J") + b,
       {3},
       {"B"},
       {{2, "the note holds a control character"}}},
      {"ANoteThatIsNotUtf8",
       kNewFile + line("10110", "\x83\x89\x83\x43") + b,
       {3},
       {"B"},
       {{2, "the note is not UTF-8 text"}}},
      // A quoted line break makes one row of two lines: the next is line 4.
      {"ANoteOverTwoLines",
       kNewFile + line("10110", "two\r\nlines") + b,
       {4},
       {"B"},
       {{2, "the note holds a control character"}}},
      {"AQuoteInsideAField",
       kNewFile + "2026-12-21T09:05:00+09:00,say \"hi\",1,0,1,1,0,10110," + tyre + "\r\n" + b,
       {3},
       {"B"},
       {{2, "a quote inside a field that is not quoted"}}},
      {"TextAfterAClosingQuote",
       kNewFile + "2026-12-21T09:05:00+09:00,\"A\"x,1,0,1,1,0,10110," + tyre + "\r\n" + b,
       {3},
       {"B"},
       {{2, "text after a quoted field's closing quote"}}},
      // A quote left open at a line's end is closed there when the next line
      // begins as a record or a header does: the records after it count.
      {"AQuoteNeverClosed",
       kNewFile + a + "2026-12-21T09:05:00+09:00,\"A,1,0\r\n" + b,
       {2, 4},
       {"A", "B"},
       {{3, kNotClosed}}},
      {"AQuoteLeftOpenBeforeAJoinedFile",
       kNewFile + a + "2026-12-21T09:05:00+09:00,\"A,1,0\r\n" + kNewFile + b + kHeaderLine + a,
       {2, 5, 7},
       {"A", "B", "A"},
       {{3, kNotClosed}}},
      {"AQuoteLeftOpenBeforeAQuotedTimeStamp",
       kNewFile + "2026-12-21T09:05:00+09:00,\"A,1,0\n\"2026-12-21T09:05:00+09:00\"" + b.substr(25),
       {3},
       {"B"},
       {{2, kNotClosed}}},
      {"AQuoteLeftOpenAtTheEnd", kNewFile + a + "2026-12-21T09:05:00+09:00,\"A,1", {2}, {"A"}, {{3, kNotClosed}}},
      {"AQuoteLeftOpenOverLinesThatBeginNoRecord",
       kNewFile + "2026-12-21T09:05:00+09:00,\"A\r\n2026-12-21\r\nrecorded\r\n" + b,
       {5},
       {"B"},
       {{2, kNotClosed}}},
      {"WithCarriageReturnsOnly", cr(kNewFile + a + "\r\n" + b), {2, 4}, {"A", "B"}, {}},
      // Opened and saved again by a spreadsheet: every text field quoted, the
      // header too, LF, no mark, the code a number.
      {"SavedByASpreadsheet",
       "\"recorded_at\",\"note\",\"q1\",\"q2\",\"q3\",\"q4\",\"q5\",\"code\",\"advice\"\n"
       "\"2026-12-21T09:05:00+09:00\",\"A\",0,1,1,0,0,1100,\"" +
           advice_of("01100") + "\"\n\"2026-12-21T09:05:00+09:00\",\"\",1,0,1,1,0,10110,\"" + tyre + "\"\n",
       {2, 3},
       {"A", ""},
       {}},
      // Saved so on a Japanese system: code page 932, each record's advice
      // telling which.
      {"SavedInShiftJis",
       console::utf8_to_cp932(kHeaderLine + line("10110", "ライダーＡ") + line("00000", "")) + line("11111", "Ｂ"),
       {2, 3, 4},
       {"ライダーＡ", "", "Ｂ"},
       {}},
      {"ShiftJisWithANoteThatIsNot",
       kHeaderLine + console::utf8_to_cp932(a.substr(0, 26)) + "\x83," + console::utf8_to_cp932(a.substr(28)),
       {},
       {},
       {{2, "the note is not Shift_JIS text"}}},
      {"ARowLongerThanTheLongestKept",
       kNewFile + line("10110", std::string(records::RecordReader::kLongestRow, 'x')) + b,
       {3},
       {"B"},
       {{2, "longer than 1048576 bytes"}}},
  };
}

// The second argument names each test after its case instead of its index, so a failure can be
// found in the table above.
INSTANTIATE_TEST_SUITE_P(Files, ReadFile, ::testing::ValuesIn(file_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ReadRecords, AnotherKindOfFileIsNotRead) {
  for (const std::string& text : std::vector<std::string>{
           "",
           kBom,
           "recorded_at,note,q1,q2,q3,q4,q5,code\r\n",
           "recorded_at,note,q1,q2,q3,q4,q5,code,advice,more\r\n",
           "Recorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n",
           "\r\n" + kNewFile,
           kBom + kBom + kHeaderLine,
           "name,age\r\nA,3\r\n",
           line("10110", "A"),
           "\"recorded_at\",note,q1,q2,q3,q4,q5,code,advice,\r\n",
           // What never ends a line within the header's bytes: not read on.
           std::string(5000, '\0') + "\n" + kHeaderLine,
           std::string(5000, ',') + "\n",
       }) {
    EXPECT_FALSE(records::read_records(text)) << text.substr(0, 60);
  }
}

// A device that never ends (/dev/zero) is given up on once the header's
// bytes are past: the reader asks for no more.
TEST(ReadRecords, AStartWithoutTheHeaderIsGivenUpWithinItsBytes) {
  Gathered gathered;
  records::RecordReader reader(gathered);
  std::size_t fed = 0;
  while (reader.start() == records::RecordReader::Start::kNotYet && fed < 100000) {
    reader.feed(std::string(512, '\0'));
    fed += 512;
  }
  EXPECT_EQ(reader.start(), records::RecordReader::Start::kOtherKind);
  EXPECT_LE(fed, records::RecordReader::kHeaderWithin + 512);
}

// Where the writer finds a file's last line cut inside a quoted field,
// whatever the file's size: the reader says so before the file's end.
TEST(ReadRecords, TellsWhetherTheBytesSoFarEndInsideQuotes) {
  std::string big = kNewFile;
  while (big.size() < 200000) big += line("10110", "rider \"A\", soft");
  for (const auto& [text, inside] : std::vector<std::pair<std::string, bool>>{
           {big, false},
           {big + "2026-12-21T09:05:00+09:00,\"R1, \"\"cold", true},
           {big + "2026-12-21T09:05:00+09:00,\"R1, \"\"", true},
           {big + "2026-12-21T09:05:00+09:00,\"R1, \"\"cold\"\"\",1", false},
           {big + "2026-12-21T09:05:00+09:00,\"R1\r\n", true},
       }) {
    Gathered gathered;
    records::RecordReader reader(gathered);
    for (std::size_t at = 0; at < text.size(); at += 65536) reader.feed(std::string_view(text).substr(at, 65536));
    EXPECT_EQ(reader.inside_quotes(), inside) << text.substr(big.size());
  }
}

// Every reason has its words in both languages, once, and its number put
// into them; a line of one field is no plural.
TEST(FaultWords, EveryFaultHasItsWordsOnceInBothLanguages) {
  for (std::size_t i = 0; i < records::kFaultWords.size(); ++i) {
    const records::FaultWords& words = records::kFaultWords[i];
    EXPECT_EQ(static_cast<std::size_t>(words.fault), i) << words.english;
    EXPECT_FALSE(words.english.empty());
    EXPECT_FALSE(words.japanese.empty()) << words.english;
  }
  EXPECT_EQ(records::kFaultWords.back().fault, records::Fault::kSomeReadBefore);
  using records::Fault;
  EXPECT_EQ(records::fault_words(Fault::kFieldCount, 1, false), "1 field, not 9");
  EXPECT_EQ(records::fault_words(Fault::kFieldCount, 4, true), "項目が 4 個あります（9 個のはずです）");
  EXPECT_EQ(records::fault_words(Fault::kAnswerNotBinary, 3, true), "q3 が 0 でも 1 でもありません");
}

TEST(ReadRecords, ABadLineKeepsItsFaultAndNumberForOtherWords) {
  const std::optional<records::RecordText> read = records::read_records(kNewFile + "a,b,c,d\r\n");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->bad_lines.size(), 1u);
  EXPECT_EQ(read->bad_lines[0].fault, records::Fault::kFieldCount);
  EXPECT_EQ(read->bad_lines[0].n, 4);
}

// For texts known to start with the header, since the optional is dereferenced unchecked. Bad
// lines are dropped without a word, so a test that counts on a record should check the size.
// Returning by value matters, as the optional is a temporary.
std::vector<records::Record> records_of(const std::string& text) { return records::read_records(text)->records; }

TEST(Summarise, CountsEachNoteInTheOrderItFirstAppears) {
  const records::Summary summary =
      records::summarise(records_of(kNewFile + line("10110", "B") + line("00000", "") + line("11111", "B") +
                                    line("10000", "A") + line("10110", "B")));
  // Fatal, because the lines below index three notes.
  ASSERT_EQ(summary.notes.size(), 3u);
  EXPECT_EQ(summary.notes[0].note, "B");
  EXPECT_EQ(summary.notes[0].evaluations, 3);
  // B has 10110, 11111 and 10110. Added digit by digit that is 3 for q1, q3 and q4, and 1 for q2
  // and q5, which come from 11111 alone.
  EXPECT_EQ(summary.notes[0].felt, (std::array<int, 5>{3, 1, 3, 3, 1}));
  EXPECT_EQ(summary.notes[1].note, "") << "an empty note is a note too";
  EXPECT_EQ(summary.notes[1].evaluations, 1);
  EXPECT_EQ(summary.notes[1].felt, (std::array<int, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(summary.notes[2].note, "A");
  EXPECT_EQ(summary.notes[2].felt, (std::array<int, 5>{1, 0, 0, 0, 0}));
  EXPECT_EQ(summary.all.evaluations, 5);
  EXPECT_EQ(summary.all.felt, (std::array<int, 5>{4, 1, 3, 3, 1}));
}

// Turns the counts into standard pairs, which GoogleTest can compare and print without further
// help.
std::vector<std::pair<std::string, int>> advice(const records::NoteSummary& note) {
  std::vector<std::pair<std::string, int>> out;
  for (const records::AdviceCount& count : note.advice) out.emplace_back(count.advice, count.count);
  return out;
}

TEST(Summarise, GivesTheAdviceMostOftenFirstAndATieInTheOrderFirstGiven) {
  // 00011 and 00101 give the same advice: it is counted as one.
  const records::Summary summary = records::summarise(
      records_of(kNewFile + line("10000", "A") + line("10110", "A") + line("00011", "A") + line("00000", "B") +
                 line("00101", "A") + line("10110", "A") + line("00011", "A") + line("10000", "A")));
  // A's advice for 00011 comes third but is given three times, by 00011, 00101 and 00011 again, so
  // it leads. 10000 and 10110 have two each, and 10000 stays ahead because it was given first.
  const std::vector<std::pair<std::string, int>> a = {
      {advice_of("00011"), 3}, {advice_of("10000"), 2}, {advice_of("10110"), 2}};
  EXPECT_EQ(advice(summary.notes[0]), a);
  // The same counts with B's single 00000 added at the end.
  const std::vector<std::pair<std::string, int>> all = {
      {advice_of("00011"), 3}, {advice_of("10000"), 2}, {advice_of("10110"), 2}, {advice_of("00000"), 1}};
  EXPECT_EQ(advice(summary.all), all);
}

// Notes the same after NFC are one note, shown in NFC, where the
// summariser is given NFC for its key.
TEST(Summarise, CountsNotesTheSameAfterNfcAsOne) {
  const std::vector<records::Record> read =
      records_of(kNewFile + line("10110", "Jos\u00e9") + line("10110", "Jose\u0301") + line("10110", "Josè") +
                 line("10110", "\uAC00") + line("10110", "\u1100\u1161"));
  const records::Summary summary = [&] {
    records::Summariser summariser(records::nfc);
    for (const records::Record& record : read) summariser.add(record);
    return std::move(summariser).finish();
  }();
  ASSERT_EQ(summary.notes.size(), 3u);
  EXPECT_EQ(summary.notes[0].note, "Jos\u00e9");
  EXPECT_EQ(summary.notes[0].evaluations, 2);
  EXPECT_EQ(summary.notes[1].note, "Josè");
  EXPECT_EQ(summary.notes[2].note, "\uAC00");
  EXPECT_EQ(summary.notes[2].evaluations, 2);
  EXPECT_EQ(records::summarise(read).notes.size(), 5u) << "without the key, each as it stands";
}

std::string utf8_of(const std::string& hex_code_points) {
  std::string out;
  std::istringstream in(hex_code_points);
  std::string code;
  while (in >> code) console::utf8::append(static_cast<char32_t>(std::stoul(code, nullptr, 16)), out);
  return out;
}

// Unicode's own test of the normalization forms, as Debian's unicode-data
// ships it: the second column is the NFC of the first, third and the
// fourth is the NFC of the fifth.
TEST(Nfc, PassesUnicodesNormalizationTest) {
  std::FILE* test = ::popen("bzcat /usr/share/unicode/NormalizationTest.txt.bz2 2>/dev/null", "r");
  ASSERT_NE(test, nullptr);
  char buffer[4096];
  int lines = 0;
  while (std::fgets(buffer, sizeof buffer, test) != nullptr) {
    const std::string text = buffer;
    if (text.empty() || text[0] == '#' || text[0] == '@') continue;
    std::vector<std::string> columns;
    std::istringstream in(text);
    for (std::string column; columns.size() < 5 && std::getline(in, column, ';');) columns.push_back(utf8_of(column));
    if (columns.size() < 5) continue;
    ++lines;
    for (const std::size_t from : {0, 1, 2}) EXPECT_EQ(records::nfc(columns[from]), columns[1]) << text;
    for (const std::size_t from : {3, 4}) EXPECT_EQ(records::nfc(columns[from]), columns[3]) << text;
    if (HasFailure()) break;
  }
  ::pclose(test);
  if (lines == 0) GTEST_SKIP() << "no /usr/share/unicode/NormalizationTest.txt.bz2 here (Debian's unicode-data)";
  EXPECT_GT(lines, 10000);
}

TEST(Summarise, NothingIsAnOverAllRowOfNoughts) {
  const records::Summary summary = records::summarise({});
  EXPECT_TRUE(summary.notes.empty());
  EXPECT_EQ(summary.all.evaluations, 0);
  EXPECT_TRUE(summary.all.advice.empty());
}

// The moment, not the local time as written: an hour west at 23:30 on the
// 20th is later than nine hours east at 09:00 on the 21st.
TEST(NewestFirst, OrdersByTheMomentWithItsOffsetAndALaterLineFirstAtATie) {
  std::string text = kNewFile;
  for (const std::string time :
       {"2026-12-21T09:00:00+09:00", "2026-12-20T23:30:00-01:00", "2026-12-21T00:10:00+00:00",
        "2026-12-21T00:00:00+00:00", "2027-01-01T00:00:00+00:00", "2026-02-28T23:59:59+00:00"}) {
    // The written time is 25 characters long, so substr(25) keeps the rest of the line from the
    // comma on and another time of the same length takes its place.
    text += time + line("10110", "A").substr(25);
  }
  const std::vector<records::Record> read = records_of(text);
  // The numbers are indexes into the records from 0, not file lines. In UTC, records 0 and 3 are
  // both at 00:00 on the 21st, 2 is at 00:10 and 1 at 00:30. So 1 comes before 2, and the tie puts
  // 3 before 0.
  EXPECT_EQ(records::newest_first(read), (std::vector<std::size_t>{4, 1, 2, 3, 0, 5}));
}

// The report is code page 932: a full-width character is two bytes and two
// columns, a half-width one one of each.
TEST(SummaryReport, LinesTheColumnsUpWithFullWidthCharactersCountedTwice) {
  std::string text = kNewFile + line("10110", "ライダーＡ") + line("00000", "ｿﾌﾄ") + line("10110", "ライダーＡ");
  for (int i = 0; i < 10; ++i) text += line("11011", "rider B, hard");
  text += line("10110", "");
  const std::string expected = console::utf8_to_cp932(
      "note           evaluations  q1  q2  q3  q4  q5\n"
      "ライダーＡ               2   2   0   2   2   0\n"
      "ｿﾌﾄ                      1   0   0   0   0   0\n"
      "rider B, hard           10  10  10   0  10  10\n"
      "(no note)                1   1   0   1   1   0\n"
      "----------------------------------------------\n"
      "all notes               14  13  10   3  13  10\n"
      "\n"
      "ライダーＡ\n"
      "  2  " +
      advice_of("10110") +
      "\n"
      "\n"
      "ｿﾌﾄ\n"
      "  1  " +
      advice_of("00000") +
      "\n"
      "\n"
      "rider B, hard\n"
      "  10  " +
      advice_of("11011") +
      "\n"
      "\n"
      "(no note)\n"
      "  1  " +
      advice_of("10110") +
      "\n"
      "\n"
      "all notes\n"
      "  10  " +
      advice_of("11011") +
      "\n"
      "   3  " +
      advice_of("10110") +
      "\n"
      "   1  " +
      advice_of("00000") + "\n");
  EXPECT_EQ(records::summary_report(records::summarise(records_of(text))), expected);
}

// The rows of the table under the heading, without the counts: how each
// note reads there.
std::vector<std::string> rows_of(const std::vector<std::string>& notes, records::ReportText text) {
  std::string file = kNewFile;
  for (const std::string& note : notes) file += line("10110", note);
  const std::string report = records::summary_report(records::summarise(records_of(file)), text);
  std::vector<std::string> rows;
  std::size_t at = report.find('\n') + 1;
  while (report.compare(at, 3, "---") != 0) {
    const std::size_t end = report.find('\n', at);
    std::string row = report.substr(at, end - at);
    row.erase(row.find_last_not_of(" 0123456789") + 1);
    rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

struct Shown {
  std::string name;
  std::vector<std::string> notes;
  std::vector<std::string> cp932;  // the rows, as UTF-8 for reading
  std::vector<std::string> utf8;
};

// Notes that differ are shown apart: never a question mark, and nothing
// that reads as one of the report's own rows or hides what it holds.
TEST(SummaryReport, ShowsNotesThatDifferApart) {
  const std::vector<Shown> cases = {
      {"ACharacterCodePage932Lacks", {"Müller ①"}, {"M\\u{fc}ller ①"}, {"Müller ①"}},
      {"LettersThatDifferOnlyBeyondIt",
       {"José", "Josè", "Jos😀"},
       {"Jos\\u{e9}", "Jos\\u{e8}", "Jos\\u{1f600}"},
       {"José", "Josè", "Jos😀"}},
      {"TheReportsOwnRows",
       {"(no note)", "", "all notes", "\"quoted\""},
       {"\"(no note)\"", "(no note)", "\"all notes\"", "\"\"quoted\"\""},
       {"\"(no note)\"", "(no note)", "\"all notes\"", "\"\"quoted\"\""}},
      {"SpacesAtTheEnds", {"A", " A", "A "}, {"A", "\" A\"", "\"A \""}, {"A", "\" A\"", "\"A \""}},
      {"WhatShowsNothing",
       {"A\u200B", "A\u202Eb", "e\u0301"},
       {"A\\u{200b}", "A\\u{202e}b", "e\\u{301}"},
       {"A\\u{200b}", "A\\u{202e}b", "e\\u{301}"}},
      {"ABackslashAndAnEscapeTyped",
       {"rider\\A", "\\u{e9}", "é"},
       {"rider\\\\A", "\\\\u{e9}", "\\u{e9}"},
       {"rider\\\\A", "\\\\u{e9}", "é"}},
  };
  for (const Shown& c : cases) {
    std::vector<std::string> cp932;
    for (const std::string& row : rows_of(c.notes, records::ReportText::kCp932))
      cp932.push_back(console::cp932_to_utf8(row));
    EXPECT_EQ(cp932, c.cp932) << c.name;
    EXPECT_EQ(rows_of(c.notes, records::ReportText::kUtf8), c.utf8) << c.name;
  }
}

// A long note is cut in the table, with a mark, the columns after it where
// they belong; above its advice it is whole. The output grows with the
// input, not with the widest note times the rows.
TEST(SummaryReport, CutsALongNoteInTheTableAndGivesItWholeAboveItsAdvice) {
  const std::string long_note = std::string(30, 'x') + "ライダーＡの長い記録" + std::string(100000, 'y');
  std::string file = kNewFile + line("10110", long_note);
  for (int i = 0; i < 1000; ++i) file += line("00000", std::string("n") += std::to_string(i));
  for (const records::ReportText text : {records::ReportText::kCp932, records::ReportText::kUtf8}) {
    std::string report = records::summary_report(records::summarise(records_of(file)), text);
    if (text == records::ReportText::kCp932) report = console::cp932_to_utf8(report);
    const std::string heading = report.substr(0, report.find('\n'));
    EXPECT_EQ(heading, std::string("note").append(37, ' ') + "evaluations  q1  q2  q3  q4  q5");
    const std::size_t row = heading.size() + 1;
    EXPECT_EQ(report.substr(row, report.find('\n', row) - row),
              std::string(30, 'x') + "ライダ..." + std::string(12, ' ') + "1   1   0   1   1   0");
    EXPECT_NE(report.find(std::string("\n\n").append(long_note).append("\n  1  ")), std::string::npos);
    EXPECT_LT(report.size(), 2 * file.size());
  }
}

}  // namespace
