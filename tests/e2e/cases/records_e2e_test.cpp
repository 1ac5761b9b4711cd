// The record file of --record FILE and --note TEXT, end to end: what the
// file holds, byte for byte; the dialogue the same with and without it;
// refusals before anything is drawn; a record that cannot be written; two
// programs on one file; and programs killed at any moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pipe_run.h"
#include "program.h"
#include "pty_session.h"
#include "recode.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string name = (fs::temp_directory_path() / "mceval-records-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = "recorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n";
// 2026-12-20T14:05:31+09:00, the moment the test build is told to stamp.
const std::string kMoment = "1797743131";
const std::string kStamp = "2026-12-20T14:05:31+09:00";

const std::string kTyre = "タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。";
const std::string kAllYes = "ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの";
const std::string kAllClear = "今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。";

// The test build with its record moment fixed, in a time zone nine hours east.
Launch recording(std::vector<std::string> args) {
  Launch launch = fast_program({"LANG=C.UTF-8", "TZ=JST-9", "MCEVAL_RECORD_TIME=" + kMoment});
  launch.args = std::move(args);
  return launch;
}

// Menu choice 2, the answers with Enter between them, and m back to the menu.
std::string evaluation(const std::string& answers) {
  std::string keys = "2";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) keys += '\r';
    keys += answers[i];
  }
  keys += 'm';
  return keys;
}

std::string record(const std::string& note_field, const std::string& answers, const std::string& advice) {
  std::string line = kStamp;
  line += ',';
  line += note_field;
  line += ',';
  for (const char a : answers) {
    line += a;
    line += ',';
  }
  line += answers;
  line += ',';
  line += advice;
  line += "\r\n";
  return line;
}

TEST(Records, ThreeEvaluationsAreTheHeaderAndThreeRecordsByteForByte) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  PtySession session(recording({"--record", file.string(), "--note", "R1, \"cold\" タイヤ"}));
  for (const std::string answers : {"10110", "11111", "00000"}) {
    ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
    session.send(evaluation(answers).substr(0, 10));
    ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
    session.send("m");
  }
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  const std::string note = "\"R1, \"\"cold\"\" タイヤ\"";
  EXPECT_EQ(contents(file), kBom + kHeader + record(note, "10110", kTyre) + record(note, "11111", kAllYes) +
                                record(note, "00000", kAllClear));
}

// The same keys give the same bytes, and no more records than advice.
TEST(Records, LeaveTheDialogueByteForByteAsItIs) {
  const ScratchDirectory dir;
  const std::string keys = evaluation("10110") + "21\r0\rx" + "m" + evaluation("01011") + "3";
  const PipeResult plain = run_with_pipes(recording({}), keys);
  const PipeResult recorded = run_with_pipes(recording({"--record", (dir / "r.csv").string()}), keys);
  ASSERT_EQ(plain.status, ExitStatus::code(0));
  EXPECT_EQ(recorded.status, ExitStatus::code(0));
  EXPECT_EQ(recorded.out, plain.out);
  EXPECT_EQ(recorded.err, "");
  const std::string weight = "前後重量分布を変更して，再度試験を行って下さい。";
  EXPECT_EQ(contents(dir / "r.csv"), kBom + kHeader + record("", "10110", kTyre) + record("", "01011", weight));
}

struct Refusal {
  std::string name;
  std::string existing;           // the file's bytes beforehand; "-" for no file
  std::vector<std::string> args;  // FILE stands for the file's path
  std::string message;            // FILE stands for the path here too
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RecordsRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(RecordsRefused, BeforeAnythingIsDrawnAndLeaveTheFileAsItWas) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  const Refusal& c = GetParam();
  if (c.existing != "-") put(file, c.existing);
  std::vector<std::string> args;
  auto filled = [&](std::string text) {
    for (std::size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE"))
      text.replace(at, 4, file.string());
    return text;
  };
  for (const std::string& a : c.args) args.push_back(filled(a));
  const PipeResult result = run_with_pipes(recording(args), evaluation("11111") + "3");
  EXPECT_EQ(result.status, ExitStatus::code(2));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, filled(c.message));
  if (c.existing == "-") {
    EXPECT_FALSE(fs::exists(file));
  } else {
    EXPECT_EQ(contents(file), c.existing);
  }
  // On a terminal, too, nothing is drawn and the mode stays.
  PtySession session(recording(args));
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(2)) << session.dump();
  // The line discipline puts a CR before the LF.
  std::string on_terminal = session.raw_output();
  ASSERT_TRUE(on_terminal.ends_with("\r\n")) << on_terminal;
  on_terminal.erase(on_terminal.size() - 2, 1);
  EXPECT_EQ(on_terminal, filled(c.message));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

const std::string kHeaderText = "recorded_at,note,q1,q2,q3,q4,q5,code,advice";

// UTF-8 as code page 932, as a spreadsheet on a Japanese system saves it.
std::string to_cp932(const std::string& text) { return e2e::recode(text, "UTF-8", "CP932"); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsRefused,
    ::testing::Values(
        Refusal{"AnotherHeader", "date,rider,result\r\n2026-01-01,A,ok\r\n", {"--record", "FILE"},
                "mceval: cannot record to 'FILE': does not begin with the record header " + kHeaderText +
                    "; its first line is 'date,rider,result'\n"},
        Refusal{"ATextFile", "notes\n", {"--note", "x", "--record", "FILE"},
                "mceval: cannot record to 'FILE': does not begin with the record header " + kHeaderText +
                    "; its first line is 'notes'\n"},
        Refusal{"ADirectoryThatIsNotThere", "-", {"--record", "FILE/none/runs.csv"},
                "mceval: cannot record to 'FILE/none/runs.csv': cannot open for appending: No such file or "
                "directory\n"},
        Refusal{"ADirectory", "-", {"--record", "/"},
                "mceval: cannot record to '/': cannot open for appending: Is a directory\n"},
        Refusal{"ANoteWithATab", "-", {"--record", "FILE", "--note", "a\tb"},
                "mceval: the note holds a control character\n"},
        Refusal{"ANoteWithALineEnd", kBom + kHeader, {"--note", "a\r\nb", "--record", "FILE"},
                "mceval: the note holds a control character\n"},
        Refusal{"ANoteWithAC1Control", "-", {"--record", "FILE", "--note", "a\xC2\x9B" "b"},
                "mceval: the note holds a control character\n"},
        Refusal{"ANoteThatIsNotUtf8", kBom + kHeader, {"--record", "FILE", "--note", "\x83\x5e\x83\x43\x83\x84"},
                "mceval: the note is not valid UTF-8 text\n"},
        // Saved again by a spreadsheet in Shift_JIS: a note it cannot hold is refused for that file.
        Refusal{"ANoteAShiftJisFileCannotHold",
                kHeader + to_cp932(kStamp + ",ライダーＡ,1,0,1,1,0,10110," + kTyre) + "\r\n",
                {"--record", "FILE", "--note", "Müller"},
                "mceval: cannot record to 'FILE': the file is in Shift_JIS (code page 932), which has no character "
                "for some of the note\n"},
        Refusal{"AUtf16File", std::string("\xFF\xFEr\0e\0c\0", 8), {"--record", "FILE"},
                "mceval: cannot record to 'FILE': is text in neither UTF-8 nor Shift_JIS (code page 932): UTF-16, "
                "or not text at all\n"},
        Refusal{"RecordTwice", "-", {"--record", "FILE", "--record", "FILE"},
                "mceval: repeated option '--record'; 'mceval --help' lists what it takes\n"},
        Refusal{"RecordWithoutFile", "-", {"--record"},
                "mceval: a value is missing after '--record'; 'mceval --help' lists what it takes\n"},
        Refusal{"ANoteWithoutRecord", "-", {"--note", "R1"},
                "mceval: no --record for '--note'; 'mceval --help' lists what it takes\n"},
        // A name is shown as typed where it is text; a byte that is not, and
        // a control character, as \xHH.
        Refusal{"AJapaneseName", "-", {"--record", "FILE/記録/runs.csv"},
                "mceval: cannot record to 'FILE/記録/runs.csv': cannot open for appending: No such file or "
                "directory\n"},
        Refusal{"ANameWithAControlAndABrokenCharacter", "-", {"--record", "FILE/\x1b[2J\xe8\xa8/r.csv"},
                "mceval: cannot record to 'FILE/\\x1b[2J\\xe8\\xa8/r.csv': cannot open for appending: No such file or "
                "directory\n"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// A full disk: the evaluation goes on as always; at the end, after the
// terminal is put back, how many records were lost and why, and status 1.
TEST(Records, ThatCannotBeWrittenAreCountedAtTheEnd) {
  PtySession session(recording({"--record", "/dev/full"}));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
    session.send(evaluation("10110").substr(0, 10));
    ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
    EXPECT_TRUE(session.find_text(kTyre)) << session.dump();
    session.send("m");
  }
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(1)) << session.dump();
  const std::string said = "mceval: 2 records not written to '/dev/full': No space left on device\r\n";
  const std::string& out = session.raw_output();
  ASSERT_TRUE(out.ends_with(said)) << out.substr(out.size() > 200 ? out.size() - 200 : 0);
  // The terminal was put back before: the normal rendition just before it.
  EXPECT_EQ(last_rendition(out.substr(0, out.size() - said.size())), "\x1b[0m");
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

TEST(Records, AreCountedAlsoWhenTheBreakKeyEndsTheProgram) {
  PtySession session(recording({"--record", "/dev/full"}));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(evaluation("00000").substr(0, 10));
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  session.send("\x03");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(1)) << session.dump();
  EXPECT_TRUE(
      session.raw_output().ends_with("mceval: 1 record not written to '/dev/full': No space left on device\r\n"));
}

// A signal that ends the program says it too, and still ends it as that signal.
TEST(Records, AreCountedAlsoWhenASignalEndsTheProgram) {
  PtySession session(recording({"--record", "/dev/full"}));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send(evaluation("00000").substr(0, 10));
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  session.kill(SIGTERM);
  ASSERT_EQ(session.wait_exit(), ExitStatus::signal(SIGTERM)) << session.dump();
  EXPECT_TRUE(
      session.raw_output().ends_with("mceval: 1 record not written to '/dev/full': No space left on device\r\n"));
  EXPECT_EQ(session.stty_settings(), session.initial_stty());
}

// In summer, a zone with summer time stamps its summer hour and offset:
// 2026-07-15T13:05:31Z in Berlin.
TEST(Records, AreStampedWithTheSummerTimeOfTheZoneInSummer) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  Launch launch = fast_program({"LANG=C.UTF-8", "TZ=CET-1CEST,M3.5.0,M10.5.0/3", "MCEVAL_RECORD_TIME=1784120731"});
  launch.args = {"--record", file.string()};
  const PipeResult result = run_with_pipes(launch, evaluation("10110") + "3");
  ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
  std::string expected = record("", "10110", kTyre);
  expected.replace(0, kStamp.size(), "2026-07-15T15:05:31+02:00");
  EXPECT_EQ(contents(file), kBom + kHeader + expected);
}

// Runs one evaluation on a session at the menu, to its advice.
void evaluate(PtySession& session, const std::string& answers) {
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const std::string keys = evaluation(answers);
  session.send(keys.substr(0, keys.size() - 1));
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  session.send("m");
}

// Another file put in its place under the same name, as an editor, a
// spreadsheet or `sed -i` saves it.
void replace(const fs::path& file, const std::string& bytes) {
  const fs::path saved = file.string() + ".saving";
  put(saved, bytes);
  fs::rename(saved, file);
}

// Saved by another program, then deleted: each record is in the file the
// path names when it is written, a deleted one made again with its mark
// and header.
TEST(Records, GoToTheFileThePathNamesAfterItWasReplacedOrDeleted) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  PtySession session(recording({"--record", file.string()}));
  evaluate(session, "10110");
  const std::string first = kBom + kHeader + record("", "10110", kTyre);
  ASSERT_EQ(contents(file), first);
  replace(file, first);
  evaluate(session, "11111");
  EXPECT_EQ(contents(file), first + record("", "11111", kAllYes));
  fs::remove(file);
  evaluate(session, "00000");
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "00000", kAllClear));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
}

// A file of another kind in its place is not written to: the record is
// counted and said at the end, and the status is 1.
TEST(Records, ThatTheFileInItsPlaceRefusesAreCountedAtTheEnd) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  PtySession session(recording({"--record", file.string()}));
  evaluate(session, "10110");
  replace(file, "date,rider\r\n");
  evaluate(session, "11111");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(1)) << session.dump();
  EXPECT_TRUE(session.raw_output().ends_with("mceval: 1 record not written to '" + file.string() +
                                             "': does not begin with the record header " + kHeaderText +
                                             "; its first line is 'date,rider'\r\n"))
      << session.raw_output().substr(session.raw_output().size() - 200);
  EXPECT_EQ(contents(file), "date,rider\r\n");
}

// A FIFO is written to, never read from: nobody reading at the start, it is
// refused; once its reader has gone, records are counted as not written and
// said at the end. The closed pipe never ends the program.
TEST(Records, ToAFifoAreRefusedWithoutAReaderAndCountedOnceTheReaderQuits) {
  const ScratchDirectory dir;
  const fs::path fifo = dir / "runs.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const PipeResult unread = run_with_pipes(recording({"--record", fifo.string()}), "3");
  EXPECT_EQ(unread.status, ExitStatus::code(2));
  EXPECT_EQ(unread.out, "");
  EXPECT_EQ(unread.err, "mceval: cannot record to '" + fifo.string() +
                            "': cannot open for appending: no program reads from the FIFO\n");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtySession session(recording({"--record", fifo.string()}));
  evaluate(session, "10110");
  const std::string line = record("", "10110", kTyre);
  std::string read_back;
  ASSERT_TRUE(session.wait_until([&](const PtySession&) {
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) read_back.append(buffer, static_cast<std::size_t>(n));
    return read_back.size() >= kBom.size() + kHeader.size() + line.size();
  })) << read_back;
  EXPECT_EQ(read_back, kBom + kHeader + line) << "the header with the first record";
  ::close(reader);
  evaluate(session, "11111");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  ASSERT_EQ(session.wait_exit(), ExitStatus::code(1)) << session.dump();
  const std::string said =
      "mceval: 1 record not written to '" + fifo.string() + "': no program reads from the FIFO any more\r\n";
  EXPECT_TRUE(session.raw_output().ends_with(said)) << session.raw_output().substr(session.raw_output().size() - 200);
}

// Reads what the FIFO holds until `wanted` bytes have come, as the session goes on.
bool read_fifo(PtySession& session, int reader, std::string& read_back, std::size_t wanted) {
  return session.wait_until([&](const PtySession&) {
    char buffer[65536];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) read_back.append(buffer, static_cast<std::size_t>(n));
    return read_back.size() >= wanted;
  });
}

// What the kernel says the process waits in ("pipe_write": for room in a
// pipe), or "" when it cannot be read.
std::string waits_in(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string name;
  std::getline(in, name);
  return name;
}

// A reader slower than the records (a note longer than the pipe holds):
// the record waits for the room and goes in whole, never cut in two.
TEST(Records, ToAFifoWithASlowReaderGoInWhole) {
  const ScratchDirectory dir;
  const fs::path fifo = dir / "runs.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string note(100000, 'n');
  PtySession session(recording({"--record", fifo.string(), "--note", note}));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  const std::string keys = evaluation("10110");
  session.send(keys.substr(0, keys.size() - 1));
  // Nothing is read until the program waits for the room, or has given up
  // on the record and shown the advice.
  ASSERT_TRUE(session.wait_until([](const PtySession& s) {
    return waits_in(s.pid()).find("pipe_write") != std::string::npos || at_return_prompt(s);
  })) << session.dump();
  const std::string expected = kBom + kHeader + record(note, "10110", kTyre);
  std::string read_back;
  ASSERT_TRUE(read_fifo(session, reader, read_back, expected.size())) << read_back.size();
  EXPECT_EQ(read_back, expected);
  ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
  session.send("m3");
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  ::close(reader);
}

// Two programs recording to one FIFO by turns: each record gets through
// while the other program is still running, which it could not if the
// lock taken for a record were kept.
TEST(Records, FromTwoProgramsToOneFifoByTurnsAllGetThrough) {
  const ScratchDirectory dir;
  const fs::path fifo = dir / "runs.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtySession a(recording({"--record", fifo.string(), "--note", "A"}));
  PtySession b(recording({"--record", fifo.string(), "--note", "B"}));
  std::string read_back;
  std::string expected = kBom + kHeader + record("A", "10110", kTyre);
  evaluate(a, "10110");
  ASSERT_TRUE(read_fifo(a, reader, read_back, expected.size())) << read_back;
  expected += kBom + kHeader + record("B", "11111", kAllYes);
  evaluate(b, "11111");
  ASSERT_TRUE(read_fifo(b, reader, read_back, expected.size())) << read_back;
  expected += record("A", "00000", kAllClear);
  evaluate(a, "00000");
  ASSERT_TRUE(read_fifo(a, reader, read_back, expected.size())) << read_back;
  EXPECT_EQ(read_back, expected);
  for (PtySession* session : {&a, &b}) {
    ASSERT_TRUE(session->wait_until(at_menu_prompt)) << session->dump();
    session->send("3");
    EXPECT_EQ(session->wait_exit(), ExitStatus::code(0)) << session->dump();
  }
  ::close(reader);
}

// Another program holding the file's lock holds no record back for good:
// the dialogue goes on, and the record is written at the next chance, in
// its order, and the end says it was late.
TEST(Records, HeldByAnotherProgramsLockAreWrittenAtTheNextChance) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  put(file, kBom + kHeader);
  const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  PtySession session(recording({"--record", file.string()}));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  evaluate(session, "10110");
  evaluate(session, "11111");
  EXPECT_EQ(contents(file), kBom + kHeader);
  ASSERT_EQ(::flock(other, LOCK_UN), 0);
  evaluate(session, "00000");
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "10110", kTyre) + record("", "11111", kAllYes) +
                                record("", "00000", kAllClear));
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  // Held again at the way out: the last record waits for it there.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  evaluate(session, "10110");
  ASSERT_TRUE(session.wait_until(at_menu_prompt)) << session.dump();
  session.send("3");
  ASSERT_EQ(::flock(other, LOCK_UN), 0);
  // Every record is in the file: a notice, not a failure.
  EXPECT_EQ(session.wait_exit(), ExitStatus::code(0)) << session.dump();
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "10110", kTyre) + record("", "11111", kAllYes) +
                                record("", "00000", kAllClear) + record("", "10110", kTyre));
  const std::string said =
      "mceval: 3 records written late to '" + file.string() + "': another program held the file's lock meanwhile\r\n";
  EXPECT_TRUE(session.raw_output().ends_with(said)) << session.raw_output().substr(session.raw_output().size() - 200);
  ::close(other);
}

// Where the file system gives no locks at all (a network one without its
// lock manager), the records go in under O_APPEND; a lock that fails for
// another reason is said as what it is.
TEST(Records, WhereTheLockFailsAreWrittenWithoutOneOrSaidAsWhatItIs) {
  // The stand-in is loaded into the emulator, which makes its program's
  // flock a system call of its own, past it.
  if (!kEmulator.empty())
    GTEST_SKIP() << kEmulator << " locks for its program by a system call of its own, which the stand-in does not see";
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  Launch launch = recording({"--record", file.string()});
  launch.env.push_back("LD_PRELOAD=" + kSyscallStandIn);
  launch.env.push_back("MCEVAL_STAND_IN_FAIL_FLOCK=ENOLCK");
  const PipeResult no_locks = run_with_pipes(launch, evaluation("10110") + "3");
  EXPECT_EQ(no_locks.status, ExitStatus::code(0)) << no_locks.err;
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "10110", kTyre));
  launch.env.back() = "MCEVAL_STAND_IN_FAIL_FLOCK=EIO";
  const PipeResult failed = run_with_pipes(launch, evaluation("10110") + "3");
  EXPECT_EQ(failed.status, ExitStatus::code(2));
  EXPECT_EQ(failed.err, "mceval: cannot record to '" + file.string() + "': cannot lock the file: Input/output error\n");
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "10110", kTyre));
}

// Under a file size limit (ulimit -f) the records that fit go in whole, the
// rest are counted and said at the end, and the dialogue goes on to its own
// end: the limit's signal never ends it. A new file that cannot take even
// its header is refused and removed again.
TEST(Records, PastAFileSizeLimitAreCountedAndTheProgramGoesOn) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  constexpr int kEvaluations = 6;
  std::string keys;
  for (int i = 0; i < kEvaluations; ++i) keys += evaluation("10110");
  // One block: 512 bytes, as the shell counts them.
  auto limited = [](const std::string& blocks, const fs::path& path) {
    Launch launch =
        recording({"-c", "ulimit -f " + blocks + " && exec \"$0\" \"$@\"", kFastProgram, "--record", path.string()});
    launch.path = "/bin/sh";
    return launch;
  };
  const PipeResult result = run_with_pipes(limited("1", file), keys + "3");
  ASSERT_FALSE(result.status.signaled()) << result.status;
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_TRUE(result.out.ends_with("ＭＳ－ＤＯＳに戻ります。")) << "the dialogue did not go on to its end";
  std::string rest = contents(file);
  ASSERT_TRUE(rest.starts_with(kBom + kHeader)) << rest;
  rest.erase(0, kBom.size() + kHeader.size());
  const std::string line = record("", "10110", kTyre);
  int kept = 0;
  while (rest.starts_with(line)) {
    ++kept;
    rest.erase(0, line.size());
  }
  EXPECT_EQ(rest, "") << "not a whole record";
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, kEvaluations);
  EXPECT_EQ(result.err, "mceval: " + std::to_string(kEvaluations - kept) + " records not written to '" + file.string() +
                            "': File too large\n");

  const fs::path none = dir / "none.csv";
  const PipeResult refused = run_with_pipes(limited("0", none), "3");
  EXPECT_EQ(refused.status, ExitStatus::code(2));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "mceval: cannot record to '" + none.string() + "': cannot write the header: File too large\n");
  EXPECT_FALSE(fs::exists(none)) << "the refused file was left behind";
}

// A record whose sync fails (here the second, made to fail by the stand-in
// for fsync) is taken back out of the file before it is reported, so that
// entered again it is not there twice.
TEST(Records, WhoseSyncFailsAreTakenBackOutOfTheFile) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  put(file, kBom + kHeader);
  Launch launch = recording({"--record", file.string()});
  launch.env.push_back("LD_PRELOAD=" + kSyscallStandIn);
  launch.env.push_back("MCEVAL_STAND_IN_FAIL_FSYNC=2");
  const PipeResult result =
      run_with_pipes(launch, evaluation("10110") + evaluation("11111") + evaluation("00000") + "3");
  EXPECT_EQ(result.status, ExitStatus::code(1));
  EXPECT_EQ(result.err, "mceval: 1 record not written to '" + file.string() + "': Input/output error\n");
  EXPECT_EQ(contents(file), kBom + kHeader + record("", "10110", kTyre) + record("", "00000", kAllClear));
}

// A file the program makes is synced, and then its directory, which holds
// the file's name: without the directory's sync, a power loss can take the
// file away with every record in it. A file that was there already leaves
// its directory be.
TEST(Records, InANewFileAreSyncedWithTheDirectoryThatNamesIt) {
  const ScratchDirectory dir;
  const fs::path log = dir / "calls.log";
  const fs::path records_dir = dir / "records";
  fs::create_directory(records_dir);
  const fs::path file = records_dir / "runs.csv";
  const auto run = [&] {
    Launch launch = recording({"--record", file.string()});
    launch.env.push_back("LD_PRELOAD=" + kSyscallStandIn);
    launch.env.push_back("MCEVAL_STAND_IN_LOG=" + log.string());
    const PipeResult result = run_with_pipes(launch, evaluation("10110") + "3");
    ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
  };
  const std::string named_file = " " + fs::canonical(records_dir).string() + "/runs.csv -> 0\n";
  const std::string named_directory = " " + fs::canonical(records_dir).string() + " -> 0\n";
  run();
  const std::string made = contents(log);
  const std::size_t header_synced = made.find(named_file);
  ASSERT_NE(header_synced, std::string::npos) << made;
  EXPECT_NE(made.find(named_directory, header_synced), std::string::npos) << made;
  fs::remove(log);
  run();
  const std::string appended = contents(log);
  EXPECT_NE(appended.find(named_file), std::string::npos) << appended;
  EXPECT_EQ(appended.find(named_directory), std::string::npos) << appended;
}

// A relative name: the directory synced is the working directory, which
// names the file.
TEST(Records, InANewFileNamedRelativelyAreSyncedWithTheWorkingDirectory) {
  if (!kEmulator.empty()) GTEST_SKIP() << "the program is started by a shell here, not by the emulator";
  const ScratchDirectory dir;
  const fs::path log = dir / "calls.log";
  const fs::path records_dir = dir / "records";
  fs::create_directory(records_dir);
  const Launch program = recording({});
  const std::string script = "cd '" + records_dir.string() + "' && exec env LD_PRELOAD='" + kSyscallStandIn +
                             "' MCEVAL_STAND_IN_LOG='" + log.string() + "' '" + program.path + "' --record runs.csv";
  Launch launch{.path = "/bin/sh", .args = {"-c", script}, .env = program.env};
  const PipeResult result = run_with_pipes(launch, evaluation("10110") + "3");
  ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
  EXPECT_EQ(contents(records_dir / "runs.csv"), kBom + kHeader + record("", "10110", kTyre));
  const std::string made = contents(log);
  const std::string named_file = " " + fs::canonical(records_dir).string() + "/runs.csv -> 0\n";
  const std::string named_directory = " " + fs::canonical(records_dir).string() + " -> 0\n";
  const std::size_t header_synced = made.find(named_file);
  ASSERT_NE(header_synced, std::string::npos) << made;
  EXPECT_NE(made.find(named_directory, header_synced), std::string::npos) << made;
}

TEST(Records, AfterAnIncompleteLastLineStartOnAFreshLine) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  const std::string before = kBom + kHeader + "2026-12-19T09:00:00+09:00,,1,0,1,1,0,10110,タイヤ特";
  put(file, before);
  const PipeResult result = run_with_pipes(recording({"--record", file.string()}), evaluation("10110") + "3");
  ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
  EXPECT_EQ(contents(file), before + "\r\n" + record("", "10110", kTyre));
}

// Under a legacy Japanese locale the note is taken in its encoding (EUC-JP
// here, made with localedef where the machine can) and written as UTF-8.
TEST(Records, TakeTheNoteInTheLocalesEncodingAndWriteItAsUtf8) {
  const ScratchDirectory dir;
  const fs::path locale = dir / "ja_JP.eucJP";
  const std::string command = "localedef -i ja_JP -f EUC-JP " + locale.string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !fs::exists(locale)) {
    GTEST_SKIP() << "localedef could not make an EUC-JP locale on this machine";
  }
  std::vector<std::string> env = {"LOCPATH=" + (dir / "").string(), "LC_ALL=ja_JP.eucJP", "TZ=JST-9",
                                  "MCEVAL_RECORD_TIME=" + kMoment};
  const fs::path file = dir / "runs.csv";
  Launch launch = fast_program(env);
  launch.args = {"--record", file.string(), "--note", "R1 \xA5\xBF\xA5\xA4\xA5\xE4"};  // "R1 タイヤ"
  const PipeResult result = run_with_pipes(launch, evaluation("10110") + "3");
  ASSERT_EQ(result.status, ExitStatus::code(0)) << result.err;
  EXPECT_EQ(contents(file), kBom + kHeader + record("R1 タイヤ", "10110", kTyre));
  // The same bytes are no UTF-8 note.
  launch.env = {"LANG=C.UTF-8"};
  const PipeResult refused = run_with_pipes(launch, "3");
  EXPECT_EQ(refused.status, ExitStatus::code(2));
  EXPECT_EQ(refused.err, "mceval: the note is not valid UTF-8 text\n");
}

// Two programs recording to one file at once interleave whole records.
TEST(Records, FromTwoProgramsAtOnceAreWholeRecordsOnly) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  constexpr int kEach = 40;
  std::string keys_a;
  std::string keys_b;
  for (int i = 0; i < kEach; ++i) {
    keys_a += evaluation("11111");
    keys_b += evaluation("10110");
  }
  // Forty evaluations each, with their thousands of short pauses, which a
  // busy machine makes longer each: half a minute is not a hang there.
  constexpr std::chrono::minutes kHangGuard{5};
  PipeResult a;
  PipeResult b;
  std::thread other([&] {
    b = run_with_pipes(recording({"--record", file.string(), "--note", "B"}), keys_b + "3", StdoutMode::capture,
                       InputEnd::closed, kHangGuard);
  });
  a = run_with_pipes(recording({"--note", "A", "--record", file.string()}), keys_a + "3", StdoutMode::capture,
                     InputEnd::closed, kHangGuard);
  other.join();
  ASSERT_EQ(a.status, ExitStatus::code(0)) << a.err;
  ASSERT_EQ(b.status, ExitStatus::code(0)) << b.err;
  const std::string line_a = record("A", "11111", kAllYes);
  const std::string line_b = record("B", "10110", kTyre);
  std::string rest = contents(file);
  ASSERT_TRUE(rest.starts_with(kBom + kHeader)) << rest.substr(0, 80);
  rest.erase(0, kBom.size() + kHeader.size());
  int seen_a = 0;
  int seen_b = 0;
  while (!rest.empty()) {
    if (rest.starts_with(line_a)) {
      ++seen_a;
      rest.erase(0, line_a.size());
    } else if (rest.starts_with(line_b)) {
      ++seen_b;
      rest.erase(0, line_b.size());
    } else {
      FAIL() << "not a whole record: " << rest.substr(0, 120);
    }
  }
  EXPECT_EQ(seen_a, kEach);
  EXPECT_EQ(seen_b, kEach);
}

// Killed at random moments, over and over, on one file: every line is a
// whole record, or the start of one whose write the kill cut short, closed
// by the next record so that it starts on a line of its own; and every
// advice that was shown has its record. Linux does not keep a write to a
// file whole for a process killed in the middle of it (it stops between two
// pieces of the copy), so a record can be cut anywhere; its advice was not
// shown yet, since a record is written before its advice is drawn.
TEST(Records, SurviveSigkillAtAnyMoment) {
  const ScratchDirectory dir;
  const fs::path file = dir / "runs.csv";
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += evaluation("11111");
  // How much the program writes for one whole evaluation, to the return
  // prompt: the kills come anywhere within the first two. Measured where the
  // program waits there for the m not typed yet: with the next evaluation
  // typed ahead it goes straight on, and the screen may be seen at the
  // return prompt only evaluations later.
  std::size_t one_evaluation = 0;
  {
    PtySession session(recording({"--record", (dir / "measure.csv").string()}));
    const std::string one = evaluation("11111");
    session.send(one.substr(0, one.size() - 1));
    ASSERT_TRUE(session.wait_until(at_return_prompt)) << session.dump();
    one_evaluation = session.raw_output().size();
  }
  std::mt19937 random(17);
  std::uniform_int_distribution<std::size_t> written(0, 2 * one_evaluation);
  const std::string line = record("", "11111", kAllYes);
  std::size_t shown = 0;
  for (int run = 0; run < 100; ++run) {
    PtySession session(recording({"--record", file.string()}));
    session.send(keys);
    // Once the program has written that much, whatever it is doing then.
    const std::size_t until = written(random);
    ASSERT_TRUE(session.wait_until([&](const PtySession& s) { return s.raw_output().size() >= until; }))
        << session.dump();
    session.kill(SIGKILL);
    ASSERT_EQ(session.wait_exit(), ExitStatus::signal(SIGKILL));
    // The first line of the advice, drawn whole.
    const std::string& out = session.raw_output();
    for (std::size_t at = out.find(kAllYes); at != std::string::npos; at = out.find(kAllYes, at + 1)) ++shown;
  }
  std::string rest = contents(file);
  ASSERT_TRUE(rest.starts_with(kBom + kHeader)) << rest.substr(0, 80);
  rest.erase(0, kBom.size() + kHeader.size());
  std::size_t records = 0;
  std::size_t cut_short = 0;
  while (!rest.empty()) {
    if (rest.starts_with(line)) {
      ++records;
      rest.erase(0, line.size());
      continue;
    }
    // The last run's may be left open at the end.
    const std::size_t end = rest.find("\r\n");
    const std::string start = rest.substr(0, end);
    ASSERT_TRUE(!start.empty() && line.starts_with(start)) << "neither a whole record nor its start: " << start;
    ++cut_short;
    rest.erase(0, end == std::string::npos ? rest.size() : end + 2);
  }
  EXPECT_GE(records, shown);
  EXPECT_GT(shown, 0u) << "no kill came after an advice";
  // At most one record per run, whole or cut short, was not shown yet when
  // the kill came.
  EXPECT_LE(records + cut_short, shown + 100);
}

}  // namespace
}  // namespace e2e
