#include "records/summary_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "console/encoding/output_encoder.h"
#include "console/exit_status.h"
#include "records/csv_record.h"
#include "records/summary.h"
#include "records/summary_report.h"

namespace records {

namespace {

// Enough of a file to tell whether it begins with the header line, byte
// order mark and line end included: another kind of file (or a device that
// never ends) is not read further.
constexpr std::size_t kHeaderBytes = kByteOrderMark.size() + kHeader.size() + kLineEnd.size();

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) (void)close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `limit` more bytes (all there are, for none); false, with
// errno, when a read fails.
bool read_more(int fd, std::string& text, std::optional<std::size_t> limit) {
  char buffer[65536];
  std::size_t wanted = limit.value_or(sizeof buffer);
  while (wanted > 0) {
    const ssize_t n = read(fd, buffer, std::min(wanted, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    if (limit) wanted -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file's records, or the one line that says why it cannot be taken.
std::optional<RecordText> read_file(const SummaryFile& file, std::string& refusal) {
  auto refuse = [&](const std::string& why) {
    refusal = "mceval: cannot summarise " + file.shown + ": " + why + "\n";
    return std::nullopt;
  };
  // Not blocking while it opens: a pipe nobody writes to does not hold the
  // program up there.
  const Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return refuse(std::strerror(errno));
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return refuse(std::strerror(EISDIR));
  // A terminal would be waited on for keys.
  if (isatty(fd.get()) != 0) return refuse("it is a terminal");
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(std::strerror(errno));
  std::string text;
  if (!read_more(fd.get(), text, kHeaderBytes)) return refuse(std::strerror(errno));
  if (!read_records(text)) return refuse("it does not begin with the record header " + std::string(kHeader));
  if (!read_more(fd.get(), text, std::nullopt)) return refuse(std::strerror(errno));
  return read_records(text);
}

bool write_all(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

int print_summary(std::span<const SummaryFile> files, const std::string& codeset) {
  std::string error;
  const std::unique_ptr<console::OutputEncoder> encoder = console::OutputEncoder::create(codeset, error);
  if (!encoder) {
    (void)std::fprintf(stderr, "mceval: %s\n", error.c_str());
    return console::kExitFailure;
  }
  std::vector<RecordText> read;
  for (const SummaryFile& file : files) {
    std::optional<RecordText> text = read_file(file, error);
    if (!text) {
      (void)write_all(stderr, error);
      return console::kExitRefused;
    }
    read.push_back(std::move(*text));
  }
  std::string complaints;
  std::vector<Record> all;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (const BadLine& bad : read[i].bad_lines) {
      complaints +=
          "mceval: " + files[i].shown + " line " + std::to_string(bad.line) + ": not a record: " + bad.reason + "\n";
    }
    for (Record& record : read[i].records) all.push_back(std::move(record));
  }
  (void)write_all(stderr, complaints);
  std::string out;
  encoder->encode(summary_report(summarise(all)), out);
  if (!write_all(stdout, out)) {
    (void)std::fprintf(stderr, "mceval: cannot write to standard output\n");
    return console::kExitFailure;
  }
  return complaints.empty() ? console::kExitSuccess : console::kExitFailure;
}

}  // namespace records
