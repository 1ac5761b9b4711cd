#include "records/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "records/csv_record.h"

namespace records {

namespace {

std::string header_line(bool with_byte_order_mark) {
  std::string line = with_byte_order_mark ? std::string(kByteOrderMark) : std::string();
  line += kHeader;
  line += kLineEnd;
  return line;
}

std::string reason(int error_number) { return std::strerror(error_number); }

// Held for as long as it lives. Another program holds it for one write and
// its sync; one that holds it for longer than the patience is not waited
// for, so that the dialogue never hangs on someone else's lock.
class ExclusiveLock {
 public:
  ExclusiveLock(int fd, std::chrono::milliseconds patience) : fd_(fd) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks still takes the write; O_APPEND keeps
      // it whole.
      if (errno != EWOULDBLOCK) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        timed_out_ = true;
        return;
      }
      std::this_thread::sleep_for(kLockRetry);
    }
    held_ = true;
  }
  ~ExclusiveLock() {
    if (held_) (void)flock(fd_, LOCK_UN);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  bool timed_out() const { return timed_out_; }

 private:
  static constexpr std::chrono::milliseconds kLockRetry{10};
  int fd_;
  bool held_ = false;
  bool timed_out_ = false;
};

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

// Whether a file that is not empty begins with the header, with or without
// the byte order mark (a spreadsheet may save it without).
bool begins_with_header(int fd) {
  const std::string with_mark = header_line(true);
  std::string start;
  (void)read_at(fd, 0, with_mark.size(), start);
  if (start == with_mark) return true;
  const std::string without_mark = header_line(false);
  return start.substr(0, without_mark.size()) == without_mark;
}

bool write_once(int fd, std::string_view bytes, int& error_number) {
  ssize_t written = 0;
  do {
    written = write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    error_number = errno;
    return false;
  }
  if (static_cast<std::size_t>(written) != bytes.size()) {
    error_number = ENOSPC;  // what a short write to a file means
    return false;
  }
  return true;
}

// A descriptor that cannot be synced (a device, a pipe) has nothing to sync.
bool synced(int fd, int& error_number) {
  if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
  error_number = errno;
  return false;
}

}  // namespace

std::unique_ptr<RecordFile> RecordFile::open(const std::string& path, std::string& error,
                                             std::chrono::milliseconds lock_patience) {
  // Read as well as appended to: the header and the last line are looked at.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = "cannot open for appending: " + reason(errno);
    return nullptr;
  }
  // Non-blocking stays: a pipe or a device that stops taking records makes
  // a record fail, not the dialogue wait. A regular file is not affected.
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    error = "cannot open for appending: " + reason(errno);
    (void)close(fd);
    return nullptr;
  }
  std::unique_ptr<RecordFile> file(new RecordFile(fd, S_ISREG(status.st_mode), lock_patience));
  if (!file->regular_) return file;
  const ExclusiveLock lock(fd, lock_patience);
  if (lock.timed_out()) {
    error = kStaysLocked;
    return nullptr;
  }
  if (fstat(fd, &status) != 0) {
    error = "cannot open for appending: " + reason(errno);
    return nullptr;
  }
  if (status.st_size == 0) {
    int error_number = 0;
    if (!write_once(fd, header_line(true), error_number) || !synced(fd, error_number)) {
      (void)ftruncate(fd, 0);
      error = "cannot write the header: " + reason(error_number);
      return nullptr;
    }
  } else if (!begins_with_header(fd)) {
    error = "does not begin with the record header " + std::string(kHeader);
    return nullptr;
  }
  return file;
}

RecordFile::~RecordFile() { (void)close(fd_); }

bool RecordFile::append(std::string_view line, std::string& error) {
  const ExclusiveLock lock(fd_, lock_patience_);
  if (lock.timed_out()) {
    error = kStaysLocked;
    return false;
  }
  std::string bytes;
  off_t size = 0;
  if (regular_) {
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
      error = reason(errno);
      return false;
    }
    size = status.st_size;
    std::string last;
    if (size == 0) {
      bytes = header_line(true);  // emptied since it was opened
    } else if (read_at(fd_, size - 1, 1, last) && last != "\n") {
      // A line cut short (power lost mid-write) is left as it is; the record
      // starts on a line of its own.
      bytes = last == "\r" ? "\n" : std::string(kLineEnd);
    }
  }
  bytes += line;
  int error_number = 0;
  if (!write_once(fd_, bytes, error_number)) {
    if (regular_) (void)ftruncate(fd_, size);
    error = reason(error_number);
    return false;
  }
  if (!synced(fd_, error_number)) {
    error = reason(error_number);
    return false;
  }
  return true;
}

}  // namespace records
