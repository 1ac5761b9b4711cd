// The record file's pieces: the CSV line, the local time with its offset,
// the note in the locale's encoding, and the file's header, last line and
// failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "console/encoding/cp932_utf8.h"
#include "records/csv_record.h"
#include "records/file_record_keeper.h"
#include "records/note.h"
#include "records/record_file.h"
#include "records/shown_name.h"
#include "records/summary.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeaderLine = "\xEF\xBB\xBFrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n";

TEST(CsvField, IsQuotedOnlyWhereRfc4180NeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"rider A", "rider A"},
      {"ライダーＡ，ｿﾌﾄ", "ライダーＡ，ｿﾌﾄ"},  // a full-width comma is no separator
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(records::csv_field(text), field) << text;
}

records::LocalTime at(int year, int month, int day, int hour, int minute, int second, long offset) {
  return records::local_time(year, month, day, hour, minute, second, offset);
}

TEST(RecordedAt, IsIso8601ToTheSecondWithTheOffset) {
  EXPECT_EQ(records::iso8601(at(2026, 12, 20, 14, 5, 31, 9 * 3600)), "2026-12-20T14:05:31+09:00");
  EXPECT_EQ(records::iso8601(at(2027, 1, 2, 3, 4, 5, 0)), "2027-01-02T03:04:05+00:00");
  EXPECT_EQ(records::iso8601(at(2026, 7, 1, 23, 59, 59, -(3 * 3600 + 1800))), "2026-07-01T23:59:59-03:30");
  EXPECT_EQ(records::iso8601(at(2026, 3, 9, 0, 0, 0, 5 * 3600 + 2700)), "2026-03-09T00:00:00+05:45");
  // A clock set far off still gives the year as printf's %04d would: four
  // digits at least, the sign among them.
  EXPECT_EQ(records::iso8601(at(999, 1, 2, 3, 4, 5, 0)), "0999-01-02T03:04:05+00:00");
  EXPECT_EQ(records::iso8601(at(12345, 1, 2, 3, 4, 5, 0)), "12345-01-02T03:04:05+00:00");
  EXPECT_EQ(records::iso8601(at(-1, 1, 2, 3, 4, 5, 0)), "-001-01-02T03:04:05+00:00");
}

struct ZoneCase {
  std::string zone;  // as TZ names it (POSIX rules: no time zone database needed)
  std::time_t moment;
  std::string text;
};

// The time zone the process runs in decides the local time and the offset,
// summer time included, in the summer of either hemisphere.
TEST(RecordedAt, IsTheLocalTimeOfTheProcesssTimeZone) {
  const char* before = std::getenv("TZ");
  const std::string kept = before == nullptr ? "" : before;
  constexpr std::time_t kDecember = 1797743131;  // 2026-12-20T05:05:31Z
  constexpr std::time_t kJuly = 1784120731;      // 2026-07-15T13:05:31Z
  const std::string kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  const std::string kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  const std::string kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
  for (const auto& [zone, moment, text] : std::vector<ZoneCase>{
           {"JST-9", kDecember, "2026-12-20T14:05:31+09:00"},
           {"UTC0", kDecember, "2026-12-20T05:05:31+00:00"},
           {"NST+3:30", kDecember, "2026-12-20T01:35:31-03:30"},
           {kBerlin, kDecember, "2026-12-20T06:05:31+01:00"},
           {kBerlin, kJuly, "2026-07-15T15:05:31+02:00"},
           {kNewYork, kDecember, "2026-12-20T00:05:31-05:00"},
           {kNewYork, kJuly, "2026-07-15T09:05:31-04:00"},
           {kSydney, kDecember, "2026-12-20T16:05:31+11:00"},
           {kSydney, kJuly, "2026-07-15T23:05:31+10:00"},
       }) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
    EXPECT_EQ(records::iso8601(records::local_time(moment)), text) << zone << " at " << moment;
  }
  if (before == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", kept.c_str(), 1);
  }
  tzset();
}

TEST(Cp932ToUtf8, ConvertsEveryKindOfCharacterAndMarksWhatIsNotOne) {
  EXPECT_EQ(console::cp932_to_utf8("A\x83\x5e\x83\x43\x83\x84\xC3\xDE"), "Aタイヤﾃﾞ");
  EXPECT_EQ(console::cp932_to_utf8("\x81\x43"), "，");
  EXPECT_EQ(console::cp932_to_utf8("\x85\x40"
                                   "a"),
            "\uFFFD"
            "a");                                         // unassigned
  EXPECT_EQ(console::cp932_to_utf8("a\x83"), "a\uFFFD");  // a lead byte at the end
}

TEST(FormatRecord, IsOneCsvLineWithTheAnswersAndTheirCode) {
  const evaluation::GivenAnswers done = *evaluation::GivenAnswers::of(10110);
  EXPECT_EQ(records::format_record(at(2026, 12, 20, 14, 5, 31, 32400), "A, \"B\"", done),
            "2026-12-20T14:05:31+09:00,\"A, \"\"B\"\"\",1,0,1,1,0,10110,"
            "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。\r\n");
}

// The page's records take the same line from the parts it keeps.
TEST(FormatLine, IsTheRecordsLineFromThePagesParts) {
  EXPECT_EQ(records::format_line(at(2026, 7, 1, 23, 59, 59, -(3 * 3600 + 1800)), "the \"cold\" one", "00000", "a,b"),
            "2026-07-01T23:59:59-03:30,\"the \"\"cold\"\" one\",0,0,0,0,0,00000,\"a,b\"\r\n");
}

// What the page's text field held: control characters (C0, DEL, C1) become
// spaces, every other character stays, a broken byte included.
TEST(PageNote, HasItsControlCharactersAsSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"R1 タイヤ", "R1 タイヤ"},
      {std::string("a\0b", 3), "a b"},
      {"a\tb\r\nc\x1b[31m\x7f", "a b  c [31m "},
      {"\xC2\x85\xC2\x9F\xC2\xA0", "  \xC2\xA0"},  // NEL and APC go, the no-break space stays
      {"\xFF"
       "a",
       "\xFF"
       "a"},
  };
  for (const auto& [typed, kept] : cases) EXPECT_EQ(records::page_note(typed), kept) << typed;
}

struct NoteCase {
  std::string name;
  std::string codeset;
  std::string bytes;
  std::string utf8;   // empty: refused
  std::string error;  // when refused
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class Note : public ::testing::TestWithParam<NoteCase> {};

TEST_P(Note, IsTakenInTheLocalesEncodingAndKeptAsUtf8) {
  const NoteCase& c = GetParam();
  std::string error;
  const std::optional<std::string> note = records::note_as_utf8(c.bytes, c.codeset, error);
  if (c.error.empty()) {
    ASSERT_TRUE(note) << error;
    EXPECT_EQ(*note, c.utf8);
  } else {
    EXPECT_FALSE(note);
    EXPECT_EQ(error, c.error);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Note,
    ::testing::Values(
        NoteCase{"Utf8", "UTF-8", "R1 タイヤ ﾃｽﾄ", "R1 タイヤ ﾃｽﾄ", ""},
        NoteCase{"Empty", "UTF-8", "", "", ""},
        NoteCase{"ShiftJis", "SHIFT_JIS", "R1 \x83\x5e\x83\x43\x83\x84 \xC3\xBD\xC4", "R1 タイヤ ﾃｽﾄ", ""},
        NoteCase{"EucJp", "EUC-JP", "R1 \xA5\xBF\xA5\xA4\xA5\xE4", "R1 タイヤ", ""},
        NoteCase{"Utf8Broken", "UTF-8", "a\xE3\x82", "", "the note is not valid UTF-8 text"},
        NoteCase{"Utf8Overlong", "UTF-8", "\xC0\xAF", "", "the note is not valid UTF-8 text"},
        NoteCase{"ShiftJisCutShort", "SHIFT_JIS", "a\x83", "", "the note is not valid SHIFT_JIS text"},
        NoteCase{"EucJpBroken", "EUC-JP", "\xA5\x20", "", "the note is not valid EUC-JP text"},
        NoteCase{"Tab", "UTF-8", "a\tb", "", "the note holds a control character"},
        NoteCase{"Escape", "UTF-8", "a\x1b[2Jb", "", "the note holds a control character"},
        NoteCase{"Delete", "UTF-8", "a\x7f", "", "the note holds a control character"},
        NoteCase{"C1", "UTF-8", "a\xC2\x85", "", "the note holds a control character"},
        NoteCase{"ShiftJisLineEnd", "SHIFT_JIS", "a\r\n", "", "the note holds a control character"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "mceval-record-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    path_ = dir_ / "runs.csv";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void put(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
  std::unique_ptr<records::RecordFile> open() {
    std::string error;
    auto file = records::RecordFile::open(path_.string(), error);
    error_ = error;
    return file;
  }

  fs::path dir_;
  fs::path path_;
  std::string error_;
};

TEST_F(RecordFileTest, ANewOrEmptyFileGetsTheMarkAndTheHeader) {
  ASSERT_TRUE(open()) << error_;
  EXPECT_EQ(contents(), kHeaderLine);
  put("");
  ASSERT_TRUE(open()) << error_;
  EXPECT_EQ(contents(), kHeaderLine);
}

TEST_F(RecordFileTest, AFileWithTheHeaderIsAppendedTo) {
  for (const std::string& start : {kHeaderLine, kHeaderLine.substr(3)}) {  // with and without the mark
    put(start + "x\r\n");
    auto file = open();
    ASSERT_TRUE(file) << error_;
    std::string error;
    ASSERT_TRUE(file->append("y\r\n", error)) << error;
    EXPECT_EQ(contents(), start + "x\r\ny\r\n");
  }
}

// The sync the record file is given here: the system's, but for the call
// numbered g_fail_sync_at since g_sync_calls was last set to 0, which
// fails as a disk that lost the write does.
int g_sync_calls = 0;
int g_fail_sync_at = 0;
int failing_sync(int fd) {
  if (++g_sync_calls == g_fail_sync_at) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

// A record whose sync fails is taken back out of the file and said, so
// that the file and the report agree; the next one goes in.
TEST_F(RecordFileTest, ARecordWhoseSyncFailsIsTakenBackOutAndSaid) {
  put(kHeaderLine + "x\r\n");
  std::string error;
  auto file = records::RecordFile::open(path_.string(), error, records::RecordFile::kLockPatience, "", failing_sync);
  ASSERT_TRUE(file) << error;
  g_sync_calls = 0;
  g_fail_sync_at = 1;
  EXPECT_FALSE(file->append("y\r\n", error));
  EXPECT_EQ(error, "Input/output error");
  EXPECT_FALSE(file->locked_out());
  EXPECT_EQ(contents(), kHeaderLine + "x\r\n");
  ASSERT_TRUE(file->append("z\r\n", error)) << error;
  EXPECT_EQ(contents(), kHeaderLine + "x\r\nz\r\n");
}

// A file made for the records whose header cannot be synced, or whose
// directory's entry for it cannot, is removed again and refused.
TEST_F(RecordFileTest, ANewFileWhoseSyncFailsIsRemovedAndRefused) {
  for (const int failing : {1, 2}) {  // the file's sync, then its directory's
    std::string error;
    g_sync_calls = 0;
    g_fail_sync_at = failing;
    EXPECT_FALSE(records::RecordFile::open(path_.string(), error, records::RecordFile::kLockPatience, "", failing_sync))
        << failing;
    EXPECT_EQ(error, "cannot write the header: Input/output error") << failing;
    EXPECT_FALSE(fs::exists(path_)) << failing;
  }
}

TEST_F(RecordFileTest, AnotherFileIsRefusedAndLeftAsItIs) {
  const std::string refusal = "does not begin with the record header recorded_at,note,q1,q2,q3,q4,q5,code,advice; ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"date,rider\r\n", "its first line is 'date,rider'"},
      {kHeaderLine.substr(0, 20), "its first line is 'recorded_at,note,' without a line end"},
      {"\xEF\xBB\xBF", "its first line is '' without a line end"},
      {"recorded_at,note,q1,q2,q3,q4,q5,code,advice,extra\r\n",
       "its first line is 'recorded_at,note,q1,q2,q3,q4,q5,code,advice,extra'"},
      {"\x93\xfa\x95\x74,\x1b[2J\n", "its first line is '\\x93\\xfa\\x95t,\\x1b[2J'"},
      {std::string(100, 'x'), "its first line is '" + std::string(80, 'x') + "' and more"},
  };
  for (const auto& [other, differs] : cases) {
    put(other);
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, refusal + differs);
    EXPECT_EQ(contents(), other);
  }
}

// A file saved back with LF line ends (a spreadsheet on Linux, pandas) is
// the record file still, and gets its records with LF.
TEST_F(RecordFileTest, AFileWithLfLineEndsGetsItsRecordsWithLf) {
  for (const std::string& start :
       {kHeaderLine.substr(0, kHeaderLine.size() - 2) + "\n", kHeaderLine.substr(3, kHeaderLine.size() - 5) + "\n"}) {
    put(start + "x\n");
    auto file = open();
    ASSERT_TRUE(file) << error_;
    std::string error;
    ASSERT_TRUE(file->append("y\r\n", error)) << error;
    EXPECT_EQ(contents(), start + "x\ny\n");
    put(start + "x,\"cut");
    ASSERT_TRUE(file->append("y\r\n", error)) << error;
    EXPECT_EQ(contents(), start + "x,\"cut\"\ny\n");
  }
}

TEST_F(RecordFileTest, ALineCutShortIsLeftAndTheRecordStartsOnANewLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-12-20T14:05:31+09:00,,1,0", "\r\n"},
      {"2026-12-20T14:05:31+09:00,,1,0\r", "\n"},
      // Cut inside a quoted note: the quote is closed first, so that a CSV
      // reader does not read the next record into the note.
      {"2026-12-20T14:05:31+09:00,\"R1, \"\"cold", "\"\r\n"},
      {"2026-12-20T14:05:31+09:00,\"R1, \"\"", "\"\r\n"},
      {"2026-12-20T14:05:31+09:00,\"R1, \"\"cold\"\"\",1", "\r\n"},
  };
  for (const auto& [cut, completion] : cases) {
    put(kHeaderLine + cut);
    auto file = open();
    ASSERT_TRUE(file) << error_;
    std::string error;
    ASSERT_TRUE(file->append("y\r\n", error)) << error;
    ASSERT_TRUE(file->append("z\r\n", error)) << error;
    EXPECT_EQ(contents(), kHeaderLine + cut + completion + "y\r\nz\r\n");
  }
}

// A file saved again by another program keeps its form: the record is
// written as its lines are, and read back by the summary.
struct SavedForm {
  std::string name;
  std::string file;      // as it was saved
  std::string appended;  // what the record adds to it
  std::size_t cut = 0;   // lines cut short before it, which the summary names
};

void PrintTo(const SavedForm& c, std::ostream* os) { *os << c.name; }

class RecordFileSaved : public RecordFileTest, public ::testing::WithParamInterface<SavedForm> {};

// 2026-12-20T14:05:31+09:00, note "A, b", 10110, its advice (タイヤ...).
const std::string kTyre = "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。";
const std::string kLine = "2026-12-20T14:05:31+09:00,\"A, b\",1,0,1,1,0,10110," + kTyre + "\r\n";
const std::string kSpreadsheetHeader =
    "\"recorded_at\",\"note\",\"q1\",\"q2\",\"q3\",\"q4\",\"q5\",\"code\",\"advice\"";
const std::string kSpreadsheetLine = "\"2026-12-20T14:05:31+09:00\",\"A, b\",1,0,1,1,0,10110,\"" + kTyre + "\"";

std::string cp932(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(console::utf8_to_cp932_strictly(utf8, out)) << utf8;
  return out;
}

TEST_P(RecordFileSaved, GetsTheRecordInItsOwnForm) {
  put(GetParam().file);
  auto file = open();
  ASSERT_TRUE(file) << error_;
  std::string error;
  ASSERT_TRUE(file->append(kLine, error)) << error;
  EXPECT_EQ(contents(), GetParam().file + GetParam().appended);
  const std::optional<records::RecordText> read = records::read_records(contents());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bad_lines.size(), GetParam().cut);
  ASSERT_FALSE(read->records.empty());
  EXPECT_EQ(read->records.back().note, "A, b");
}

std::vector<SavedForm> saved_forms() {
  const std::string header = std::string(records::kHeader);
  const std::string old_record = "2026-12-19T10:00:00+09:00,ライダーＡ,1,0,1,1,0,10110," + kTyre;
  const std::string cr_line = kLine.substr(0, kLine.size() - 2) + "\r";
  std::string big = kHeaderLine;
  while (big.size() < 200000) big += kLine;
  return {
      {"BySpreadsheetWithLf", kSpreadsheetHeader + "\n", kSpreadsheetLine + "\n"},
      {"BySpreadsheetInShiftJis",
       kSpreadsheetHeader + "\r\n" +
           cp932("\"2026-12-19T10:00:00+09:00\",\"ライダーＡ\",1,0,1,1,0,10110,\"" + kTyre + "\"\r\n"),
       cp932(kSpreadsheetLine) + "\r\n"},
      {"InShiftJis", header + "\r\n" + cp932(old_record) + "\r\n", cp932(kLine)},
      {"WithCarriageReturnsOnly", header + "\r" + old_record + "\r", cr_line},
      {"WithCarriageReturnsOnlyCutShort", header + "\r2026-12-19T10:00", std::string("\r") + cr_line, 1},
      // Cut inside a quoted note past the first 64 KiB: closed before the record.
      {"LongAndCutInsideQuotes", big + "2026-12-20T14:05:31+09:00,\"R1, \"\"cold", "\"\r\n" + kLine, 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordFileSaved, ::testing::ValuesIn(saved_forms()),
                         [](const auto& info) { return info.param.name; });

TEST_F(RecordFileTest, AShiftJisFileRefusesANoteItsEncodingLacks) {
  const std::string saved = std::string(records::kHeader) + "\r\n" +
                            cp932("2026-12-19T10:00:00+09:00,ライダーＡ,1,0,1,1,0,10110," + kTyre) + "\r\n";
  put(saved);
  const std::string lacks = "the file is in Shift_JIS (code page 932), which has no character for some of the note";
  EXPECT_FALSE(records::RecordFile::open(path_.string(), error_, records::RecordFile::kLockPatience, "Müller"));
  EXPECT_EQ(error_, lacks);
  auto file = records::RecordFile::open(path_.string(), error_, records::RecordFile::kLockPatience, "ライダーＢ");
  ASSERT_TRUE(file) << error_;
  std::string error;
  EXPECT_FALSE(file->append("2026-12-20T14:05:31+09:00,Müller,1,0,1,1,0,10110," + kTyre + "\r\n", error));
  EXPECT_EQ(error, lacks);
  EXPECT_EQ(contents(), saved);
}

// Text in neither encoding the records are read in is refused for that.
TEST_F(RecordFileTest, AUtf16OrBinaryFileIsRefusedForItsEncoding) {
  for (const std::string& other : {std::string("\xFF\xFEr\0e\0c\0", 8), std::string("\x00\x01\x02\x03", 4)}) {
    put(other);
    EXPECT_FALSE(open());
    EXPECT_EQ(error_, "is text in neither UTF-8 nor Shift_JIS (code page 932): UTF-16, or not text at all");
    EXPECT_EQ(contents(), other);
  }
}

// A link to a file that is not there: nothing is made at its target.
TEST_F(RecordFileTest, ADanglingLinkIsRefusedAndNothingMadeAtItsTarget) {
  fs::create_symlink(dir_ / "gone.csv", path_);
  EXPECT_FALSE(open());
  EXPECT_EQ(error_, "it is a symbolic link that names a file that does not exist");
  EXPECT_FALSE(fs::exists(dir_ / "gone.csv"));
}

// A file the user may append to but not read (mode 0222) gets the record
// unread, and the keeper says so once. Root reads every file: the test
// runs as nobody there.
TEST_F(RecordFileTest, AFileThatMayNotBeReadIsAppendedToUnreadAndSaidOnce) {
  put(kHeaderLine + "x\r\n");
  fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  fs::permissions(dir_, fs::perms::all);
  const evaluation::GivenAnswers done;
  const std::string expected_words =
      "mceval: records appended unread to 'runs.csv': the file may be written but not read, so its header was not "
      "checked\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    std::string error;
    auto file = records::RecordFile::open(path_.string(), error);
    if (!file) ::_exit(4);
    std::vector<std::string> told;
    bool failure = false;
    records::FileRecordKeeper keeper(
        std::move(file), "'runs.csv'", "", [] { return std::time_t{0}; },
        [&](const std::string& words, bool failed) {
          told.push_back(words);
          failure = failure || failed;
        });
    keeper.keep(done);
    keeper.keep(done);
    // A notice, not a failure: every record is in the file.
    ::_exit(told == std::vector<std::string>{expected_words} && keeper.not_written() == 0 && !failure ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: cannot become nobody, 4: refused, 5: other words or a record lost";
  EXPECT_EQ(contents(), kHeaderLine + "x\r\n" + records::format_record(records::local_time(0), "", done) +
                            records::format_record(records::local_time(0), "", done));
}

TEST_F(RecordFileTest, AFileEmptiedMeanwhileGetsItsHeaderBack) {
  auto file = open();
  ASSERT_TRUE(file) << error_;
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
  std::string error;
  ASSERT_TRUE(file->append("y\r\n", error)) << error;
  EXPECT_EQ(contents(), kHeaderLine + "y\r\n");
}

// What another program does to the file between two records: the record
// goes to the file the path names then, or it is refused and said.
struct InPlace {
  std::string name;
  void (*done)(const fs::path& path);  // after the first record
  bool written;
  std::string after;  // the file the path names, after the second record; "" for none
  std::string error;
};

void PrintTo(const InPlace& c, std::ostream* os) { *os << c.name; }

class RecordFileReplaced : public RecordFileTest, public ::testing::WithParamInterface<InPlace> {};

TEST_P(RecordFileReplaced, TheRecordGoesToTheFileThePathNamesOrIsRefused) {
  auto file = open();
  ASSERT_TRUE(file) << error_;
  std::string error;
  ASSERT_TRUE(file->append("x\r\n", error)) << error;
  GetParam().done(path_);
  EXPECT_EQ(file->append("y\r\n", error), GetParam().written);
  EXPECT_EQ(error, GetParam().error);
  if (!GetParam().after.empty()) {
    ASSERT_TRUE(fs::is_regular_file(path_));
    EXPECT_EQ(contents(), GetParam().after);
  }
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileReplaced,
    ::testing::Values(
        InPlace{"RenamedOver", [](const fs::path& p) {
                  write_file(p.string() + ".new", kHeaderLine.substr(3) + "edited\r\n");
                  fs::rename(p.string() + ".new", p);
                }, true, kHeaderLine.substr(3) + "edited\r\ny\r\n", ""},
        InPlace{"RenamedOverWithLf", [](const fs::path& p) {
                  write_file(p.string() + ".new", kHeaderLine.substr(0, kHeaderLine.size() - 2) + "\nedited\n");
                  fs::rename(p.string() + ".new", p);
                }, true, kHeaderLine.substr(0, kHeaderLine.size() - 2) + "\nedited\ny\n", ""},
        InPlace{"RenamedOverByAnotherKind", [](const fs::path& p) {
                  write_file(p.string() + ".new", "date,rider\r\n");
                  fs::rename(p.string() + ".new", p);
                }, false, "date,rider\r\n",
                "does not begin with the record header recorded_at,note,q1,q2,q3,q4,q5,code,advice; its first line "
                "is 'date,rider'"},
        InPlace{"Deleted", [](const fs::path& p) { fs::remove(p); }, true, kHeaderLine + "y\r\n", ""},
        InPlace{"ADanglingLinkNow", [](const fs::path& p) {
                  fs::remove(p);
                  fs::create_symlink(p.parent_path() / "gone" / "runs.csv", p);
                }, false, "", "it is a symbolic link that names a file that does not exist"},
        InPlace{"ADirectoryNow", [](const fs::path& p) {
                  fs::remove(p);
                  fs::create_directory(p);
                }, false, "", "cannot open for appending: Is a directory"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// A lock held by someone else for longer than the patience fails the record
// instead of holding the dialogue up; once it is let go, records go in again.
// The program's own lock is exclusive, so a shared one (a reader's) keeps it
// out as well: two programs each holding a shared lock on a new file would
// both find it empty and both write the header.
TEST_F(RecordFileTest, AFileLockedForLongFailsTheRecordNotTheDialogue) {
  for (const int held : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(held == LOCK_EX ? "exclusive" : "shared");
    put("");
    auto file = records::RecordFile::open(path_.string(), error_, std::chrono::milliseconds(50));
    ASSERT_TRUE(file) << error_;
    const int other = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, held), 0);
    std::string error;
    EXPECT_FALSE(file->append("y\r\n", error));
    EXPECT_EQ(error, "the file stays locked by another program");
    put("");
    EXPECT_FALSE(records::RecordFile::open(path_.string(), error, std::chrono::milliseconds(50)));
    EXPECT_EQ(error, "the file stays locked by another program");
    EXPECT_EQ(contents(), "") << "a new file written under another's lock";
    ASSERT_EQ(flock(other, LOCK_UN), 0);
    EXPECT_TRUE(file->append("y\r\n", error)) << error;
    EXPECT_EQ(contents(), kHeaderLine + "y\r\n");
    ::close(other);
  }
}

// A record that finds the file locked is kept, not dropped: the dialogue
// goes on, and the record is written before the next one, in its order,
// once the lock is let go; what the end would say follows each turn.
TEST_F(RecordFileTest, ARecordHeldByAnotherProgramsLockIsWrittenAtTheNextChance) {
  put("");
  auto file = open();
  ASSERT_TRUE(file) << error_;
  std::vector<std::string> told;
  std::vector<bool> failures;
  std::time_t now = 0;
  records::FileRecordKeeper keeper(
      std::move(file), "'runs.csv'", "", [&now] { return now; },
      [&](const std::string& words, bool failure) {
        told.push_back(words);
        failures.push_back(failure);
      });
  const int other = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const evaluation::GivenAnswers done;
  keeper.keep(done);
  EXPECT_EQ(keeper.waiting(), 1u);
  EXPECT_EQ(contents(), kHeaderLine);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "mceval: 1 record not written to 'runs.csv': the file stays locked by another program\n"}));
  ASSERT_EQ(flock(other, LOCK_UN), 0);
  now = 60;
  keeper.keep(done);
  EXPECT_EQ(keeper.waiting(), 0u);
  EXPECT_EQ(keeper.not_written(), 0);
  EXPECT_EQ(contents(), kHeaderLine + records::format_record(records::local_time(0), "", done) +
                            records::format_record(records::local_time(60), "", done));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "mceval: 1 record written late to 'runs.csv': another program held the file's lock meanwhile\n");
  // Lost if the program ended while it waited; once written, only a notice.
  EXPECT_EQ(failures, (std::vector<bool>{true, false}));
  ::close(other);
}

// At the way out a record still waiting gets one more wait for the lock;
// one the lock still keeps out then is lost, and said.
TEST_F(RecordFileTest, ARecordStillLockedOutAtTheWayOutIsSaidLost) {
  put("");
  auto file = open();
  ASSERT_TRUE(file) << error_;
  std::vector<std::string> told;
  records::FileRecordKeeper keeper(
      std::move(file), "'runs.csv'", "", [] { return std::time_t{0}; },
      [&told](const std::string& words, bool) { told.push_back(words); });
  const int other = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  keeper.keep(evaluation::GivenAnswers());
  keeper.keep(evaluation::GivenAnswers());
  EXPECT_EQ(keeper.waiting(), 2u);
  const auto before = std::chrono::steady_clock::now();
  keeper.settle();
  EXPECT_GE(std::chrono::steady_clock::now() - before, records::RecordFile::kLockPatience);
  EXPECT_EQ(keeper.waiting(), 0u);
  EXPECT_EQ(keeper.not_written(), 2);
  EXPECT_EQ(told.back(), "mceval: 2 records not written to 'runs.csv': the file stays locked by another program\n");
  EXPECT_EQ(contents(), kHeaderLine);
  ::close(other);
}

// The end's words are said whole however long the file's name: the name is
// cut in its middle, the count and the reason never.
TEST(FileRecordKeeper, SaysItsWordsWholeWithinTheirBytesWhateverTheName) {
  std::string error;
  auto full = records::RecordFile::open("/dev/full", error);
  ASSERT_TRUE(full) << error;
  std::string name = "'/home/rider";
  for (int i = 0; i < 200; ++i) name += "/記録" + std::to_string(i);
  name += "/runs.csv'";
  std::vector<std::string> told;
  records::FileRecordKeeper keeper(
      std::move(full), name, "", [] { return std::time_t{0}; },
      [&told](const std::string& words, bool) { told.push_back(words); }, 1024);
  keeper.keep(evaluation::GivenAnswers());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_LE(told[0].size(), 1024u);
  EXPECT_TRUE(told[0].starts_with("mceval: 1 record not written to '/home/rider/")) << told[0];
  EXPECT_TRUE(told[0].ends_with("/runs.csv': No space left on device\n")) << told[0];
  EXPECT_NE(told[0].find("..."), std::string::npos);
}

TEST(RecordFile, ADeviceTakesRecordsWithoutAHeader) {
  std::string error;
  auto null = records::RecordFile::open("/dev/null", error);
  ASSERT_TRUE(null) << error;
  EXPECT_TRUE(null->append("y\r\n", error)) << error;
  auto full = records::RecordFile::open("/dev/full", error);
  ASSERT_TRUE(full) << error;
  EXPECT_FALSE(full->append("y\r\n", error));
  EXPECT_EQ(error, "No space left on device");
}

// A file name in a message: as typed where it is text in the locale's
// encoding, any other byte and every control character as \xHH.
TEST(ShownName, KeepsTheLocalesTextAndEscapesTheRest) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"UTF-8", "runs.csv", "runs.csv"},
      {"UTF-8", "記録/ﾃｽﾄ.csv", "記録/ﾃｽﾄ.csv"},
      {"UTF-8", "a\\b", "a\\b"},
      {"UTF-8", "\x1b[2J\a", "\\x1b[2J\\x07"},
      {"UTF-8",
       "a\xC2\x9B"
       "b\x7f",
       "a\\xc2\\x9bb\\x7f"},                                       // C1 and DEL
      {"UTF-8", "\xe8\xa8.csv\xff", "\\xe8\\xa8.csv\\xff"},        // cut short, and no UTF-8
      {"EUC-JP", "\xB5\xAD\xCF\xBF.csv", "\xB5\xAD\xCF\xBF.csv"},  // 記録
      {"EUC-JP", "\xB5\xAD\xB5", "\xB5\xAD\\xb5"},
      {"SHIFT_JIS", "\x8B\x4C\x98\x5E\x95\x5C", "\x8B\x4C\x98\x5E\x95\x5C"},  // 記録表, a 0x5C trail byte
      {"SHIFT_JIS", "\x8B\x4C\x1b", "\x8B\x4C\\x1b"},
  };
  for (const auto& [codeset, name, shown] : cases) EXPECT_EQ(records::shown_name(name, codeset), shown) << codeset;
}

TEST(FileRecordKeeper, CountsWhatWasNotWrittenWithTheFirstReason) {
  std::string error;
  auto full = records::RecordFile::open("/dev/full", error);
  ASSERT_TRUE(full) << error;
  std::vector<std::string> told;
  records::FileRecordKeeper keeper(
      std::move(full), "'/dev/full'", "", [] { return std::time_t{0}; },
      [&told](const std::string& summary, bool) { told.push_back(summary); });
  const evaluation::GivenAnswers done;
  keeper.keep(done);
  keeper.keep(done);
  EXPECT_EQ(keeper.not_written(), 2);
  EXPECT_EQ(told,
            (std::vector<std::string>{"mceval: 1 record not written to '/dev/full': No space left on device\n",
                                      "mceval: 2 records not written to '/dev/full': No space left on device\n"}));
}

}  // namespace
