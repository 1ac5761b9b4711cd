#include "records/summary_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "console/encoding/converter.h"
#include "console/encoding/cp932_table.h"
#include "console/encoding/output_encoder.h"
#include "console/exit_status.h"
#include "console/terminal/descriptor.h"
#include "records/csv_record.h"
#include "records/nfc.h"
#include "records/summary.h"
#include "records/summary_report.h"

namespace records {

namespace {

// What is read at a time: the reader takes it as it comes, so that memory
// stays the same whatever the file's size.
constexpr std::size_t kPiece = std::size_t{1} << 18;

using console::Descriptor;

// Counts the records and says each line that is none, by its file's name.
class Counter final : public RecordReader::Handler {
 public:
  void record(const Record& record, RecordReader::Encoding /*encoding*/) override { summariser_.add(record); }
  void bad_line(const BadLine& bad) override {
    said_ = true;
    complaints_ += "mceval: " + *shown_ + " line " + std::to_string(bad.line) + ": not a record: " + bad.reason + "\n";
    if (complaints_.size() >= kPiece) flush();
  }
  void reading(const std::string& shown) { shown_ = &shown; }
  void flush() {
    (void)console::write_all(STDERR_FILENO, complaints_);
    complaints_.clear();
  }
  bool said() const { return said_; }
  Summary finish() && { return std::move(summariser_).finish(); }

 private:
  Summariser summariser_{nfc};
  const std::string* shown_ = nullptr;
  std::string complaints_;
  bool said_ = false;
};

// Looks at a file's first bytes only for its header.
class Unheard final : public RecordReader::Handler {
 public:
  void record(const Record& /*record*/, RecordReader::Encoding /*encoding*/) override {}
  void bad_line(const BadLine& /*bad*/) override {}
};

// One file to be read: its descriptor and the bytes its header was looked
// for in, which are read again as records once every file is open.
struct Source {
  const SummaryFile* file;
  Descriptor fd;
  std::string head;
};

// Reads the next piece into got; false at the end, or with errno set when
// the read failed.
bool read_piece(int fd, std::string& buffer, std::size_t most, std::string_view& got) {
  if (buffer.size() < most) buffer.resize(most);
  while (true) {
    const ssize_t n = read(fd, buffer.data(), most);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    got = std::string_view(buffer).substr(0, static_cast<std::size_t>(n));
    return true;
  }
}

struct Opened {
  dev_t device;
  ino_t inode;
  const SummaryFile* file;
};

// Opens the file and reads as far as its header; nothing, with the line
// that says why, when it cannot be taken; a file named before is said and
// left out.
std::optional<Source> open_source(const SummaryFile& file, std::vector<Opened>& opened, std::string& said,
                                  std::string& refusal) {
  auto refuse = [&](const std::string& why) {
    refusal = "mceval: cannot summarise " + file.shown + ": " + why + "\n";
    return std::nullopt;
  };
  // Not blocking while it opens: a FIFO nobody writes to yet does not hold
  // the program there; once open, every read blocks as a pipe's must.
  Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return refuse(std::strerror(errno));
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return refuse(std::strerror(EISDIR));
  // A terminal would be waited on for keys.
  if (isatty(fd.get()) != 0) return refuse("it is a terminal");
  for (const Opened& before : opened) {
    if (before.device != status.st_dev || before.inode != status.st_ino) continue;
    said += "mceval: " + file.shown + " is the same file as " + before.file->shown + ", which is read once\n";
    return std::nullopt;
  }
  opened.push_back({status.st_dev, status.st_ino, &file});
  // A FIFO opened without blocking and read before its writer comes would
  // end at once: it is opened again as cat opens it, waiting for the writer.
  if (S_ISFIFO(status.st_mode)) {
    Descriptor blocking(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (blocking.get() < 0) return refuse(std::strerror(errno));
    fd = std::move(blocking);
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(std::strerror(errno));
  Source source{&file, std::move(fd), ""};
  Unheard unheard;
  RecordReader header(unheard);
  std::string buffer;
  while (header.start() == RecordReader::Start::kNotYet) {
    std::string_view got;
    if (read_piece(source.fd.get(), buffer, RecordReader::kHeaderWithin, got)) {
      source.head += got;
      header.feed(got);
      continue;
    }
    if (errno != 0) return refuse(std::strerror(errno));
    header.finish();
    break;
  }
  if (header.start() != RecordReader::Start::kHeader) {
    return refuse("it does not begin with the record header " + std::string(kHeader));
  }
  return source;
}

// Whether a legacy codeset has a character of code page 932: its own code
// point, or the one the JIS-based codesets give its bytes (the encoder
// writes it so).
Shows shown_by(const std::string& codeset) {
  auto to_terminal = std::make_shared<console::Converter>(codeset.c_str(), console::kCodePoints);
  auto as_shift_jis = std::make_shared<console::Converter>(console::kCodePoints, "SHIFT_JIS");
  return [to_terminal, as_shift_jis](char32_t c) {
    std::string bytes;
    if (to_terminal->ok() && to_terminal->convert_code_point(c, bytes)) return true;
    std::string cp932;
    char32_t jis = 0;
    return console::cp932::append_bytes(c, cp932) && as_shift_jis->ok() && as_shift_jis->to_code_point(cp932, jis) &&
           to_terminal->ok() && to_terminal->convert_code_point(jis, bytes);
  };
}

}  // namespace

int print_summary(std::span<const SummaryFile> files, const std::string& codeset) {
  std::string error;
  const std::unique_ptr<console::OutputEncoder> encoder = console::OutputEncoder::create(codeset, error);
  if (!encoder) {
    (void)std::fprintf(stderr, "mceval: %s\n", error.c_str());
    return console::kExitFailure;
  }
  // Every file is opened and its header checked before any is counted, so
  // that a file that cannot be taken is the one thing said.
  std::vector<Opened> opened;
  std::vector<Source> sources;
  std::string said;
  for (const SummaryFile& file : files) {
    error.clear();
    std::optional<Source> source = open_source(file, opened, said, error);
    if (!error.empty()) {
      (void)console::write_all(STDERR_FILENO, error);
      return console::kExitRefused;
    }
    if (source) sources.push_back(std::move(*source));
  }
  (void)console::write_all(STDERR_FILENO, said);
  Counter counter;
  std::string buffer;
  for (Source& source : sources) {
    counter.reading(source.file->shown);
    RecordReader reader(counter);
    reader.feed(source.head);
    std::string_view got;
    while (read_piece(source.fd.get(), buffer, kPiece, got)) reader.feed(got);
    if (errno != 0) {
      counter.flush();
      (void)std::fprintf(stderr, "mceval: cannot summarise %s: %s\n", source.file->shown.c_str(), std::strerror(errno));
      return console::kExitRefused;
    }
    reader.finish();
    (void)source.fd.close();
  }
  counter.flush();
  const bool complained = counter.said();
  std::string out;
  const Summary summary = std::move(counter).finish();
  if (console::is_utf8(codeset)) {
    out = summary_report(summary, ReportText::kUtf8);
  } else {
    encoder->encode(summary_report(summary, ReportText::kCp932, shown_by(codeset)), out);
  }
  if (console::write_all(STDOUT_FILENO, out) != 0) {
    (void)std::fprintf(stderr, "mceval: cannot write to standard output\n");
    return console::kExitFailure;
  }
  return complained ? console::kExitFailure : console::kExitSuccess;
}

}  // namespace records
