// mceval --summary FILE..., end to end: record files the program itself
// wrote, joined as a day's files are, summarised byte for byte on pipes and
// on a terminal, in UTF-8 and in a legacy locale; lines that are no record
// named on standard error; files and arguments it cannot take refused.
//
// MCEVAL_PROGRAM, when set, names the program to run instead of the one just
// built (the packaged one, unpacked).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "legacy_locale.h"
#include "pipe_run.h"
#include "program.h"
#include "pty_session.h"
#include "recode.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset. record() does not come through here: it takes
// its Launch from fast_program(), so this choice governs the summarising runs alone.
std::string program_under_test() {
  const char* chosen = std::getenv("MCEVAL_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : kShippedProgram;
}

// Give only the file names, since the option goes in front of them here. Their order is kept, and
// kDaySummary depends on it. An env passed in replaces the default whole, so it has to carry its
// own locale.
Launch summary(std::vector<std::string> files, std::vector<std::string> env = {"LANG=C.UTF-8"}) {
  files.insert(files.begin(), "--summary");
  return Launch{.path = program_under_test(), .args = std::move(files), .env = std::move(env)};
}

// Read as binary so that carriage returns and the byte order mark come through for the
// comparisons. A file that cannot be opened gives an empty string, not an error.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are there before a program is started on them.
void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Menu choice 2, the answers with Enter between them, and m back to the menu.
std::string evaluation(const std::string& answers) {
  // Enter goes before each answer but the first, so the last one is followed directly by m:
  // "10110" becomes 21\r0\r1\r1\r0m.
  std::string keys = "2";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) keys += '\r';
    keys += answers[i];
  }
  keys += 'm';
  return keys;
}

// The evaluations recorded by the program to file, with the note if any.
void record(const fs::path& file, const std::vector<std::string>& answers, const std::string& note = "") {
  // The clock and the zone are pinned so that records do not vary from run to run. A POSIX TZ
  // offset counts westwards, so JST-9 is nine hours ahead of UTC, written +09:00.
  Launch launch = fast_program({"LANG=C.UTF-8", "TZ=JST-9", "MCEVAL_RECORD_TIME=1797743131"});
  launch.args = {"--record", file.string()};
  // With an empty note the option is left out altogether; such records are the ones summed up
  // under "(no note)".
  if (!note.empty()) launch.args.insert(launch.args.end(), {"--note", note});
  std::string keys;
  for (const std::string& each : answers) keys += evaluation(each);
  // All the evaluations go through one run of the program, each ending back at the menu, where the
  // final 3 leaves it.
  const PipeResult result = run_with_pipes(launch, keys + "3");
  // A failed ASSERT returns from this helper only; SetUp has to wrap the calls in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
}

// The advice expected for the answers 10110, 11111 and 00000, in that order.
const std::string kTyre = "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。";
const std::string kAllYes = "ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの";
const std::string kAllClear = "今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。";

// Two riders' files and one without a note, joined into one as a day's
// files are, and a fourth file on its own.
class SummaryOfADay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma in the note is deliberate test data: a reader that merely split at commas would
    // count ten fields here, not nine.
    ASSERT_NO_FATAL_FAILURE(record(dir_.path() / "a.csv", {"10110", "11111", "10110"}, "ライダーＡ, soft"));
    ASSERT_NO_FATAL_FAILURE(record(dir_.path() / "b.csv", {"00000"}));
    ASSERT_NO_FATAL_FAILURE(record(dir_.path() / "c.csv", {"10110"}, "ｿﾌﾄ"));
    // The second file joined on with its byte order mark, as cat joins them.
    put(day(), contents(dir_.path() / "a.csv") + contents(dir_.path() / "b.csv"));
  }
  // Six lines: a header and three records from a.csv, then a second header and one record from
  // b.csv. The line numbers expected for bad.csv are counted from this.
  fs::path day() const { return dir_.path() / "day.csv"; }
  fs::path other() const { return dir_.path() / "c.csv"; }
  fs::path path(const std::string& name) const { return dir_.path() / name; }

  ScratchDirectory dir_;
};

// Notes stand in the order they first appear, and columns line up by display width: "ライダーＡ, soft"
// takes 16 columns, so 12 spaces and the 3 end at column 29, under the end of "evaluations". The
// text is joined from the advice strings when the program starts, so it must stay below them in
// this file.
const std::string kDaySummary =
    "note              evaluations  q1  q2  q3  q4  q5\n"
    "ライダーＡ, soft            3   3   1   3   3   1\n"
    "(no note)                   1   0   0   0   0   0\n"
    "ｿﾌﾄ                         1   1   0   1   1   0\n"
    "-------------------------------------------------\n"
    "all notes                   5   4   1   4   4   1\n"
    "\n"
    "ライダーＡ, soft\n"
    "  2  " +
    kTyre +
    "\n"
    "  1  " +
    kAllYes +
    "\n"
    "\n"
    "(no note)\n"
    "  1  " +
    kAllClear +
    "\n"
    "\n"
    "ｿﾌﾄ\n"
    "  1  " +
    kTyre +
    "\n"
    "\n"
    "all notes\n"
    "  3  " +
    kTyre +
    "\n"
    "  1  " +
    kAllYes +
    "\n"
    "  1  " +
    kAllClear + "\n";

TEST_F(SummaryOfADay, OnPipesIsTheTableAndTheAdviceByteForByte) {
  // The empty standard error also shows that the second header, in the middle of day.csv, is not
  // reported as a bad line.
  const PipeResult result = run_with_pipes(summary({day().string(), other().string()}), "");
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kDaySummary);
}

// Nothing is drawn, no key waited for, the mode left alone, the files as
// they were.
TEST_F(SummaryOfADay, OnATerminalIsTheSameTextAndTouchesNothing) {
  const std::string before = contents(day());
  // The time is compared as well as the bytes, because a rewrite with the same contents would
  // leave the bytes equal.
  const fs::file_time_type modified = fs::last_write_time(day());
  PtySession session(summary({day().string(), other().string()}));
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  // The terminal driver sends each line feed out as CR LF, so the pairs are folded back before
  // comparing.
  EXPECT_EQ(std::regex_replace(session.raw_output(), std::regex("\r\n"), "\n"), kDaySummary);
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
  EXPECT_EQ(contents(day()), before);
  EXPECT_EQ(fs::last_write_time(day()), modified);
}

TEST_F(SummaryOfADay, IsTheSameFromAFileSavedWithoutTheMarkAndWithLineFeeds) {
  // Three bytes is the length of the UTF-8 byte order mark. Only the leading one goes; the mark
  // before the second header stays. The other file keeps its mark and CR LF, so both forms meet in
  // one run.
  std::string text = contents(day()).substr(3);
  text = std::regex_replace(text, std::regex("\r\n"), "\n");
  put(path("saved.csv"), text);
  const PipeResult result = run_with_pipes(summary({path("saved.csv").string(), other().string()}), "");
  EXPECT_EQ(result.status, ExitStatus::code(0)) << result.err;
  EXPECT_EQ(result.out, kDaySummary);
}

// What a legacy locale was given, read back.
std::string to_utf8(const std::string& text, const char* from) { return e2e::recode(text, from, "UTF-8"); }

TEST_F(SummaryOfADay, UnderAnEucJpLocaleIsTheSameTableInEucJp) {
  // Has to outlive the run below, whose environment refers to this directory.
  const ScratchDirectory locales;
  if (!make_locale(locales.path(), kEucJp)) GTEST_SKIP() << "localedef cannot make " << kEucJp.name << " here";
  const PipeResult result =
      run_with_pipes(summary({day().string(), other().string()}, legacy_environment(locales.path(), kEucJp)), "");
  EXPECT_EQ(result.status, ExitStatus::code(0)) << result.err;
  // These bytes begin ラ in UTF-8. EUC-JP writes its two-byte kana with bytes from A1 up, so 83
  // cannot turn up there by chance.
  EXPECT_EQ(result.out.find("\xE3\x83"), std::string::npos) << "no UTF-8 kana";
  EXPECT_EQ(to_utf8(result.out, "EUC-JP"), kDaySummary);
}

// Notes that differ are shown apart in every locale: as they are where the
// locale's encoding has their characters, as escapes where it has not.
TEST_F(SummaryOfADay, ShowsNotesThatDifferApartInEveryLocale) {
  ASSERT_NO_FATAL_FAILURE(record(path("names.csv"), {"10110"}, "José"));
  ASSERT_NO_FATAL_FAILURE(record(path("names.csv"), {"10110"}, "Josè"));
  ASSERT_NO_FATAL_FAILURE(record(path("names.csv"), {"10110"}, "(no note)"));
  // The same after NFC: one note with the first.
  ASSERT_NO_FATAL_FAILURE(record(path("names.csv"), {"10110"}, "Jose\u0301"));
  const std::string rows_utf8 =
      "note         evaluations  q1  q2  q3  q4  q5\n"
      "José                   2   2   0   2   2   0\n"
      "Josè                   1   1   0   1   1   0\n"
      "\"(no note)\"            1   1   0   1   1   0\n";
  const PipeResult utf8 = run_with_pipes(summary({path("names.csv").string()}), "");
  EXPECT_EQ(utf8.status, ExitStatus::code(0)) << utf8.err;
  EXPECT_TRUE(utf8.out.starts_with(rows_utf8)) << utf8.out;
  const ScratchDirectory locales;
  if (!make_locale(locales.path(), kEucJp)) GTEST_SKIP() << "localedef cannot make " << kEucJp.name << " here";
  const PipeResult euc =
      run_with_pipes(summary({path("names.csv").string()}, legacy_environment(locales.path(), kEucJp)), "");
  EXPECT_EQ(euc.status, ExitStatus::code(0)) << euc.err;
  EXPECT_TRUE(to_utf8(euc.out, "EUC-JP")
                  .starts_with("note         evaluations  q1  q2  q3  q4  q5\n"
                               "Jos\\u{e9}              2   2   0   2   2   0\n"
                               "Jos\\u{e8}              1   1   0   1   1   0\n"
                               "\"(no note)\"            1   1   0   1   1   0\n"))
      << to_utf8(euc.out, "EUC-JP");
}

TEST_F(SummaryOfADay, NamesEachLineThatIsNoRecordAndSummarisesTheRest) {
  std::string text = contents(day());
  // Line 3 of a.csv made a record of another code, and a line cut short
  // added after the last.
  const std::size_t third = text.find("\r\n", text.find("\r\n") + 2) + 2;
  // Only the code field can match, as the answers are written 1,1,1,1,1 with commas between. The
  // code then says 11110 against five ones.
  text.replace(text.find(",11111,", third), 7, ",11110,");
  text += "2026-12-20T14:05:31+09:00,,1,0\r\n";
  put(path("bad.csv"), text);
  // Answers and code agree in this record, which leaves the advice z as the mismatch to be named.
  put(path("mixed.csv"), "\xEF\xBB\xBFrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\nx,y,1,0,1,1,0,10110,z\r\n");
  const PipeResult result = run_with_pipes(summary({path("bad.csv").string(), path("mixed.csv").string()}), "");
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_EQ(result.err, "mceval: '" + path("bad.csv").string() +
                            "' line 3: not a record: the code does not match the answers\n"
                            "mceval: '" +
                            path("bad.csv").string() +
                            "' line 7: not a record: 4 fields, not 9\n"
                            "mceval: '" +
                            path("mixed.csv").string() +
                            "' line 2: not a record: the advice is not the one the answers give\n");
  // Without the 11111 record the rider falls from 3 evaluations to 2 and q2 from 1 to 0. The
  // rejected note y gets no row.
  EXPECT_TRUE(
      result.out.starts_with("note              evaluations  q1  q2  q3  q4  q5\n"
                             "ライダーＡ, soft            2   2   0   2   2   0\n"
                             "(no note)                   1   0   0   0   0   0\n"
                             "-------------------------------------------------\n"
                             "all notes                   3   2   0   2   2   0\n"))
      << result.out;
}

// The same file named again, through another path or a hard link, is
// counted once and said.
TEST_F(SummaryOfADay, ReadsTheSameFileOnceHoweverItIsNamed) {
  fs::create_hard_link(day(), path("linked.csv"));
  const std::string again = (dir_.path() / "." / "day.csv").string();
  const PipeResult result =
      run_with_pipes(summary({day().string(), again, other().string(), path("linked.csv").string()}), "");
  EXPECT_EQ(result.status, ExitStatus::code(0));
  EXPECT_EQ(result.err, "mceval: '" + again + "' is the same file as '" + day().string() +
                            "', which is read once\n"
                            "mceval: '" +
                            path("linked.csv").string() + "' is the same file as '" + day().string() +
                            "', which is read once\n");
  EXPECT_EQ(result.out, kDaySummary);
}

// A pipe is read as it comes, blocking: a process substitution whose
// writer hands its bytes on in pieces, and a FIFO whose writer comes after
// the program opened it.
TEST_F(SummaryOfADay, ReadsAPipeAsItsBytesCome) {
  const std::string script = "exec '" + program_under_test() + "' --summary <(head -c 60 '" + day().string() +
                             "'; read -r _; tail -c +61 '" + day().string() + "') '" + other().string() + "'";
  const PipeResult result =
      run_with_pipes(Launch{.path = "/bin/bash", .args = {"-c", script}, .env = {"LANG=C.UTF-8"}}, "go\n");
  EXPECT_EQ(result.status, ExitStatus::code(0)) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kDaySummary);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The writer opens the FIFO once the program has it open.
  const std::string fifo_path = path("fifo").string();
  const std::string later = "'" + program_under_test() + "' --summary '" + fifo_path + "' '" + other().string() +
                            "' & pid=$!; until [ \"$(readlink /proc/$pid/fd/* 2>/dev/null | grep -F '" + fifo_path +
                            "')\" ]; do :; done; cat '" + day().string() + "' > '" + fifo_path + "'; wait $pid";
  const PipeResult fifo =
      run_with_pipes(Launch{.path = "/bin/bash", .args = {"-c", later}, .env = {"LANG=C.UTF-8"}}, "");
  EXPECT_EQ(fifo.status, ExitStatus::code(0)) << fifo.err;
  EXPECT_EQ(fifo.out, kDaySummary);
}

// The terminal itself named as a file would be waited on for keys.
TEST_F(SummaryOfADay, RefusesTheTerminalAsAFile) {
  PtySession session(summary({day().string(), "/dev/tty"}));
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(2)) << session.dump();
  EXPECT_EQ(session.raw_output(), "mceval: cannot summarise '/dev/tty': it is a terminal\r\n");
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

TEST_F(SummaryOfADay, WithItsOutputGoneFailsAndSaysSo) {
  const PipeResult result = run_with_pipes(summary({day().string()}), "", StdoutMode::closed);
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_EQ(result.err, "mceval: cannot write to standard output\n");
}

struct Refusal {
  std::string name;
  std::vector<std::string> args;  // "DAY" stands for the day's file, "DIR" for its directory
  std::string message;            // the one line on standard error, DAY and DIR as above
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the one from SummaryOfADay.
class SummaryRefused : public SummaryOfADay, public ::testing::WithParamInterface<Refusal> {
 protected:
  std::string filled(std::string text) const {
    // path("") ends in a separator, so "DIRnone.csv" becomes a file inside the directory.
    for (const auto& [name, value] : {std::pair{"DAY", day().string()}, std::pair{"DIR", path("").string()}}) {
      // The search goes on after the inserted value, so a path that itself contained the
      // placeholder could not make the loop endless. The 3 is the length of both placeholders.
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, 3, value);
      }
    }
    return text;
  }
};

TEST_P(SummaryRefused, SaysSoOnOneLinePrintsNothingAndEndsWithTwo) {
  put(path("other.csv"), "name,age\r\nA,3\r\n");
  put(path("empty.csv"), "");
  put(path("long.csv"), std::string(5000, ' ') + "\n" + contents(day()));
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(filled(arg));
  const PipeResult result =
      run_with_pipes(Launch{.path = program_under_test(), .args = args, .env = {"LANG=C.UTF-8"}}, "");
  EXPECT_EQ(result.status, ExitStatus::code(2));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, filled(GetParam().message));
}

const std::string kHint = "; 'mceval --help' lists what it takes\n";
// Starts with the quote that closes the file name, which is why the messages using it leave theirs
// open.
const std::string kNotRecords =
    "': it does not begin with the record header recorded_at,note,q1,q2,q3,q4,q5,code,advice\n";

INSTANTIATE_TEST_SUITE_P(
    Files, SummaryRefused,
    ::testing::Values(Refusal{"NoFile", {"--summary"}, "mceval: a file is missing after '--summary'" + kHint},
                      Refusal{"AMissingFile",
                              {"--summary", "DAY", "DIRnone.csv"},
                              "mceval: cannot summarise 'DIRnone.csv': No such file or directory\n"},
                      Refusal{"AFileOfAnotherKind",
                              {"--summary", "DIRother.csv", "DAY"},
                              "mceval: cannot summarise 'DIRother.csv" + kNotRecords},
                      Refusal{"AnEmptyFile",
                              {"--summary", "DAY", "DIRempty.csv"},
                              "mceval: cannot summarise 'DIRempty.csv" + kNotRecords},
                      // A name as typed where it is text; a control character as \xHH.
                      Refusal{"AJapaneseName",
                              {"--summary", "DIR記録.csv"},
                              "mceval: cannot summarise 'DIR記録.csv': No such file or directory\n"},
                      Refusal{"ANameWithAControl",
                              {"--summary", "DIR\x1b[2J.csv"},
                              "mceval: cannot summarise 'DIR\\x1b[2J.csv': No such file or directory\n"},
                      Refusal{"ADirectory", {"--summary", "DIR"}, "mceval: cannot summarise 'DIR': Is a directory\n"},
                      // A device that never ends is given up on within the header's bytes.
                      Refusal{"ADeviceThatNeverEnds",
                              {"--summary", "DAY", "/dev/zero"},
                              "mceval: cannot summarise '/dev/zero" + kNotRecords},
                      Refusal{"AFileWithoutTheHeaderInItsFirstBytes",
                              {"--summary", "DAY", "DIRlong.csv"},
                              "mceval: cannot summarise 'DIRlong.csv" + kNotRecords},
                      Refusal{"WithRecord",
                              {"--summary", "DAY", "--record", "DAY"},
                              "mceval: --summary cannot be given with '--record'" + kHint},
                      Refusal{"WithNote",
                              {"--summary", "DAY", "--note", "x"},
                              "mceval: --summary cannot be given with '--note'" + kHint},
                      Refusal{"AfterRecord",
                              {"--record", "DAY", "--summary", "DAY"},
                              "mceval: --record and --note cannot be given with '--summary'" + kHint},
                      Refusal{"AfterNote",
                              {"--note", "x", "--summary", "DAY"},
                              "mceval: --record and --note cannot be given with '--summary'" + kHint}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
