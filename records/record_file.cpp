#include "records/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "records/csv_record.h"
#include "records/shown_name.h"

namespace records {

namespace {

constexpr std::string_view kLineFeed = "\n";

std::string header_line(std::string_view line_end) {
  std::string line(kByteOrderMark);
  line += kHeader;
  line += line_end;
  return line;
}

std::string reason(int error_number) { return std::strerror(error_number); }

std::string cannot_open(int error_number) { return "cannot open for appending: " + reason(error_number); }

// Another program holds the lock for one write and its sync; one that holds
// it for longer than the patience is not waited for, so that the dialogue
// never hangs on someone else's lock. False only when the patience ran out:
// a file system without locks still takes the write, and O_APPEND keeps it
// whole.
bool lock_exclusive(int fd, std::chrono::milliseconds patience) {
  constexpr std::chrono::milliseconds kLockRetry{10};
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockRetry);
  }
  return true;
}

constexpr std::string_view kStaysLocked = "the file stays locked by another program";

bool read_at(int fd, off_t at, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, out.data() + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return got == size;
}

// All of bytes, or the reason it did not all go: a write cut short is
// followed by another, which says why (a full disk, a file size limit).
bool write_all(int fd, std::string_view bytes, int& error_number) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error_number = errno;
      return false;
    }
    if (written == 0) {
      error_number = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A descriptor that cannot be synced (a device, a pipe) has nothing to sync.
bool synced(int fd, int& error_number) {
  if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
  error_number = errno;
  return false;
}

// A file just made survives a power loss only once its directory's entry
// for it is on the disk as well. A directory that cannot be opened for
// reading (one the user may only pass through) cannot be synced by anyone,
// so it is left to the system.
bool directory_synced(const std::string& path, int& error_number) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool done = synced(fd, error_number);
  (void)close(fd);
  return done;
}

// How a file that is not empty begins: with the header (after the byte
// order mark, which a spreadsheet may leave out), and the line end it uses,
// CR LF or LF alone; or with something else, which the refusal quotes.
struct FileStart {
  bool has_header = false;
  std::string_view line_end = kLineEnd;
  std::string refusal;
};

FileStart look_at_start(int fd) {
  constexpr std::size_t kQuoted = 80;
  std::string start;
  (void)read_at(fd, 0, kByteOrderMark.size() + kHeader.size() + kLineEnd.size() + kQuoted, start);
  std::string_view rest = start;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  FileStart found;
  if (rest.starts_with(kHeader)) {
    const std::string_view after = rest.substr(kHeader.size());
    for (const std::string_view line_end : {kLineEnd, kLineFeed}) {
      if (!after.starts_with(line_end)) continue;
      found.has_header = true;
      found.line_end = line_end;
      return found;
    }
  }
  const std::size_t end = rest.find('\n');
  std::string_view first = rest.substr(0, end);
  if (first.ends_with('\r')) first.remove_suffix(1);
  std::string quoted = "'";
  quoted += shown_ascii(first.substr(0, kQuoted));  // another program's line
  quoted += '\'';
  if (first.size() > kQuoted) {
    quoted += " and more";
  } else if (end == std::string_view::npos) {
    quoted += " without a line end";
  }
  found.refusal = "does not begin with the record header " + std::string(kHeader) + "; its first line is " + quoted;
  return found;
}

// Whether the file so far ends inside a quoted field: each double quote
// opens or closes one, or is one of a doubled pair.
bool ends_inside_quotes(int fd, off_t size) {
  constexpr std::size_t kChunk = 65536;
  bool inside = false;
  std::string chunk;
  for (off_t at = 0; at < size; at += static_cast<off_t>(kChunk)) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kChunk), size - at));
    if (!read_at(fd, at, want, chunk)) return inside;
    for (const char c : chunk) inside = inside != (c == '"');
  }
  return inside;
}

// What closes a last line cut short (power lost mid-write, a program
// killed), so that the record starts on a line of its own and no CSV reader
// takes it into that line: its open quote first, then the line end (or the
// LF a CR is waiting for).
std::string closing_of_last_line(int fd, off_t size, std::string_view line_end) {
  std::string last;
  if (size == 0 || !read_at(fd, size - 1, 1, last) || last == "\n") return "";
  if (ends_inside_quotes(fd, size)) {
    std::string closing = "\"";
    closing += line_end;
    return closing;
  }
  return last == "\r" ? std::string(kLineFeed) : std::string(line_end);
}

// The line as the file writes it: with its own line end.
std::string with_line_end(std::string_view line, std::string_view line_end) {
  std::string out(line);
  if (line_end == kLineFeed && out.ends_with(kLineEnd))
    out.replace(out.size() - kLineEnd.size(), kLineEnd.size(), kLineFeed);
  return out;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The regular file the path names now, opened (made, if it is not there),
// locked, and still the one the path names once the lock is held. Closing
// it lets the lock go.
class CurrentFile {
 public:
  static std::optional<CurrentFile> open(const std::string& path, std::chrono::milliseconds patience,
                                         std::string& error);
  ~CurrentFile() {
    if (fd_ >= 0) (void)close(fd_);
  }
  CurrentFile(CurrentFile&& other) noexcept : fd_(other.fd_), created_(other.created_), size_(other.size_) {
    other.fd_ = -1;
  }
  CurrentFile(const CurrentFile&) = delete;
  CurrentFile& operator=(const CurrentFile&) = delete;
  CurrentFile& operator=(CurrentFile&&) = delete;

  int fd() const { return fd_; }
  bool created() const { return created_; }
  off_t size() const { return size_; }
  // Cuts the file back to the size it had: what was written of a failed
  // record goes again, and a file made for it is removed.
  void take_back(const std::string& path) const;

 private:
  CurrentFile(int fd, bool created) : fd_(fd), created_(created) {}
  int fd_;
  bool created_;
  off_t size_ = 0;
};

std::optional<CurrentFile> CurrentFile::open(const std::string& path, std::chrono::milliseconds patience,
                                             std::string& error) {
  // Read as well as appended to: the header and the last line are looked
  // at. Non-blocking, so that a path that has become a FIFO cannot hold the
  // dialogue.
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Another program replacing the file over and over again between the
  // open and the lock is given up on at last.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool created = false;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) {
      error = cannot_open(errno);
      return std::nullopt;
    }
    CurrentFile file(fd, created);
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
      error = cannot_open(errno);
      return std::nullopt;
    }
    if (!S_ISREG(opened.st_mode)) {
      error = "is not a regular file any more";
      return std::nullopt;
    }
    if (!lock_exclusive(fd, patience)) {
      error = kStaysLocked;
      return std::nullopt;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !same_file(named, opened)) continue;  // replaced meanwhile
    if (fstat(fd, &opened) != 0) {
      error = cannot_open(errno);
      return std::nullopt;
    }
    file.size_ = opened.st_size;
    return file;
  }
  error = "the file keeps being replaced by another program";
  return std::nullopt;
}

void CurrentFile::take_back(const std::string& path) const {
  struct stat opened {};
  struct stat named {};
  if (created_ && fstat(fd_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    (void)unlink(path.c_str());
    return;
  }
  (void)ftruncate(fd_, size_);
}

// Writes bytes to the file and syncs them; on failure takes them back out,
// so that the file and the report agree.
bool write_synced(const CurrentFile& file, const std::string& path, std::string_view bytes, std::string& error) {
  int error_number = 0;
  if (write_all(file.fd(), bytes, error_number) && synced(file.fd(), error_number) &&
      (!file.created() || directory_synced(path, error_number))) {
    return true;
  }
  file.take_back(path);
  error = reason(error_number);
  return false;
}

// A FIFO or a device, opened for writing only: a FIFO opened for reading as
// well would be its own reader, and records written with nobody else
// reading would vanish. Non-blocking stays: a pipe or a device that stops
// taking records makes a record fail, not the dialogue wait.
int open_stream(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) return fd;
  error = errno == ENXIO ? "cannot open for appending: no program reads from the FIFO" : cannot_open(errno);
  return -1;
}

}  // namespace

std::unique_ptr<RecordFile> RecordFile::open(const std::string& path, std::string& error,
                                             std::chrono::milliseconds lock_patience) {
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
    const int stream = open_stream(path, error);
    if (stream < 0) return nullptr;
    return std::unique_ptr<RecordFile>(new RecordFile(path, stream, lock_patience));
  }
  std::optional<CurrentFile> file = CurrentFile::open(path, lock_patience, error);
  if (!file) return nullptr;
  if (file->size() == 0) {
    std::string why;
    if (!write_synced(*file, path, header_line(kLineEnd), why)) {
      error = "cannot write the header: " + why;
      return nullptr;
    }
  } else if (const FileStart start = look_at_start(file->fd()); !start.has_header) {
    error = start.refusal;
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(path, -1, lock_patience));
}

RecordFile::~RecordFile() {
  if (stream_ >= 0) (void)close(stream_);
}

bool RecordFile::append(std::string_view line, std::string& error) {
  if (stream_ >= 0) return append_to_stream(line, error);
  const std::optional<CurrentFile> file = CurrentFile::open(path_, lock_patience_, error);
  if (!file) return false;
  std::string bytes;
  if (file->size() == 0) {
    bytes = header_line(kLineEnd);  // made again, or emptied since it was opened
    bytes += line;
  } else {
    const FileStart start = look_at_start(file->fd());
    if (!start.has_header) {
      error = start.refusal;
      return false;
    }
    bytes = closing_of_last_line(file->fd(), file->size(), start.line_end);
    bytes += with_line_end(line, start.line_end);
  }
  return write_synced(*file, path_, bytes, error);
}

// Nothing written can be taken back from a pipe or a device.
bool RecordFile::append_to_stream(std::string_view line, std::string& error) {
  if (!lock_exclusive(stream_, lock_patience_)) {
    error = kStaysLocked;
    return false;
  }
  int error_number = 0;
  const bool written = write_all(stream_, line, error_number) && synced(stream_, error_number);
  (void)flock(stream_, LOCK_UN);
  if (!written) error = error_number == EPIPE ? "no program reads from the FIFO any more" : reason(error_number);
  return written;
}

}  // namespace records
