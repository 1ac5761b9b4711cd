#include "records/record_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "console/encoding/cp932_utf8.h"
#include "console/terminal/descriptor.h"
#include "records/csv_record.h"
#include "records/shown_name.h"
#include "records/summary.h"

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
// never hangs on someone else's lock.
enum class Lock { kHeld, kHeldByAnother, kNoLocks, kFailed };

// A file system that gives no locks (a network one without its lock
// manager) still takes the write, and O_APPEND keeps each record whole.
bool gives_no_locks(int error_number) {
  return error_number == ENOLCK || error_number == EOPNOTSUPP || error_number == ENOSYS || error_number == EINVAL;
}

Lock lock_exclusive(int fd, std::chrono::milliseconds patience, int& error_number) {
  constexpr std::chrono::milliseconds kLockRetry{10};
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error_number = errno;
      return gives_no_locks(errno) ? Lock::kNoLocks : Lock::kFailed;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Lock::kHeldByAnother;
    std::this_thread::sleep_for(kLockRetry);
  }
  return Lock::kHeld;
}

std::string cannot_lock(int error_number) { return "cannot lock the file: " + reason(error_number); }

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
bool all_written(int fd, std::string_view bytes, int& error_number) {
  error_number = console::write_all(fd, bytes);
  return error_number == 0;
}

// The bytes in one write where they fit in PIPE_BUF, waiting for the room
// (a slow reader) at most the patience; else through a blocking write.
bool write_whole(int fd, std::string_view bytes, int& error_number) {
  constexpr std::chrono::milliseconds kRoomPatience{5000};
  if (bytes.size() <= PIPE_BUF) {
    const auto deadline = std::chrono::steady_clock::now() + kRoomPatience;
    while (true) {
      const ssize_t written = write(fd, bytes.data(), bytes.size());
      if (written == static_cast<ssize_t>(bytes.size())) return true;
      if (written >= 0) return all_written(fd, bytes.substr(static_cast<std::size_t>(written)), error_number);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        error_number = errno;
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error_number = EAGAIN;
        return false;
      }
      struct pollfd room {
        fd, POLLOUT, 0
      };
      (void)poll(&room, 1, static_cast<int>(left.count()));
    }
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error_number = errno;
    return false;
  }
  const bool done = all_written(fd, bytes, error_number);
  (void)fcntl(fd, F_SETFL, flags);
  return done;
}

// A descriptor that cannot be synced (a device, a pipe) has nothing to sync.
bool synced(RecordFile::Sync sync, int fd, int& error_number) {
  if (sync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
  error_number = errno;
  return false;
}

// A file just made survives a power loss only once its directory's entry
// for it is on the disk as well. A directory that cannot be opened for
// reading (one the user may only pass through) cannot be synced by anyone,
// so it is left to the system.
bool directory_synced(RecordFile::Sync sync, const std::string& path, int& error_number) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const console::Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return true;
  return synced(sync, fd.get(), error_number);
}

// The header as a spreadsheet saves it: every name quoted.
constexpr std::string_view kQuotedHeader =
    "\"recorded_at\",\"note\",\"q1\",\"q2\",\"q3\",\"q4\",\"q5\",\"code\",\"advice\"";
constexpr std::string_view kCarriageReturn = "\r";
constexpr std::string_view kNoteNotInShiftJis =
    "the file is in Shift_JIS (code page 932), which has no character for some of the note";

// How a file that is not empty is written: the header's form (every field
// quoted, as a spreadsheet saves it, or only where needed) and its line end
// (CR LF, LF or CR alone), and its encoding; or why it is not the record
// file, which the refusal says.
struct FileForm {
  bool has_header = false;
  bool every_text_quoted = false;
  bool shift_jis = false;
  bool inside_quotes = false;  // the last line was cut inside a quoted field
  std::string_view line_end = kLineEnd;
  std::string refusal;
};

// UTF-16 (with its mark or without, as its zero bytes show) and binary
// files are text in neither encoding the records are read in.
bool is_neither_encoding(std::string_view start) {
  return start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") || start.find('\0') != std::string_view::npos;
}

FileForm look_at_start(int fd) {
  constexpr std::size_t kQuoted = 80;
  std::string start;
  (void)read_at(fd, 0, kByteOrderMark.size() + kQuotedHeader.size() + kLineEnd.size() + kQuoted, start);
  std::string_view rest = start;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  FileForm found;
  for (const std::string_view header : {kHeader, kQuotedHeader}) {
    if (!rest.starts_with(header)) continue;
    const std::string_view after = rest.substr(header.size());
    for (const std::string_view line_end : {kLineEnd, kLineFeed, kCarriageReturn}) {
      if (!after.starts_with(line_end)) continue;
      // A CR that the bytes read end on may be the first of a CR LF.
      if (line_end == kCarriageReturn && after.size() == 1) continue;
      found.has_header = true;
      found.every_text_quoted = header == kQuotedHeader;
      found.line_end = line_end;
      return found;
    }
  }
  if (is_neither_encoding(start)) {
    found.refusal = "is text in neither UTF-8 nor Shift_JIS (code page 932): UTF-16, or not text at all";
    return found;
  }
  const std::size_t end = rest.find_first_of("\r\n");
  const std::string_view first = rest.substr(0, end);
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

// The encoding of the file's last record, told by its advice as the
// summary tells it.
class LastEncoding final : public RecordReader::Handler {
 public:
  void record(const Record& /*record*/, RecordReader::Encoding encoding) override {
    shift_jis = encoding == RecordReader::Encoding::kShiftJis;
  }
  void bad_line(const BadLine& /*bad*/) override {}
  bool shift_jis = false;
};

// Reads the file as the summary does: its records' encoding, and whether
// its last line was cut inside a quoted field, which the reader's rules
// say the same way as the summary's.
void read_through(int fd, off_t from, off_t size, FileForm& form, bool past_header) {
  constexpr std::size_t kChunk = std::size_t{1} << 18;
  LastEncoding last;
  RecordReader reader(last);
  if (past_header) reader.past_the_header();
  std::string chunk;
  for (off_t at = from; at < size; at += static_cast<off_t>(kChunk)) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kChunk), size - at));
    const bool whole = read_at(fd, at, want, chunk);
    reader.feed(chunk);
    if (!whole) break;
  }
  form.shift_jis = last.shift_jis;
  form.inside_quotes = reader.inside_quotes();
}

// Where the file's last two rows begin, so that only its end is read for
// each record, not the whole of it: a line that begins as a row does is
// where a row begins whatever came before it (a quote left open is closed
// there). -1 when the end's window holds no such line.
off_t start_of_last_rows(int fd, off_t size) {
  constexpr off_t kWindow = static_cast<off_t>(2 * RecordReader::kLongestRow);
  const off_t from = std::max<off_t>(0, size - kWindow);
  std::string window;
  if (!read_at(fd, from, static_cast<std::size_t>(size - from), window)) return -1;
  int found = 0;
  for (std::size_t at = window.size(); at-- > 1;) {
    if (window[at - 1] != '\n' && window[at - 1] != '\r') continue;
    if (!RecordReader::begins_a_row(std::string_view(window).substr(at))) continue;
    if (++found == 2) return from + static_cast<off_t>(at);
  }
  return -1;
}

FileForm form_of(int fd, off_t size) {
  FileForm form = look_at_start(fd);
  if (!form.has_header) return form;
  const off_t last_rows = start_of_last_rows(fd, size);
  if (last_rows > 0) {
    read_through(fd, last_rows, size, form, true);
  } else {
    read_through(fd, 0, size, form, false);
  }
  return form;
}

// What closes a last line cut short (power lost mid-write, a program
// killed), so that the record starts on a line of its own and no CSV reader
// takes it into that line: its open quote first, then the line end (or the
// LF a CR is waiting for).
std::string closing_of_last_line(int fd, off_t size, const FileForm& form) {
  std::string last;
  if (size == 0 || !read_at(fd, size - 1, 1, last)) return "";
  if (form.inside_quotes) {
    std::string closing = "\"";
    closing += form.line_end;
    return closing;
  }
  if (last == "\n" || (last == "\r" && form.line_end == kCarriageReturn)) return "";
  return last == "\r" ? std::string(kLineFeed) : std::string(form.line_end);
}

// The fields of a line the program wrote: quoted only where needed, no
// line break in any.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields(1);
  bool inside = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (inside && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        inside = !inside;
      }
    } else if (c == ',' && !inside) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The text fields (recorded_at, note, advice) quoted, as a spreadsheet
// saves them; the answers and the code as numbers.
std::string every_text_quoted(std::string_view line) {
  constexpr std::array<std::size_t, 3> kTextFields = {0, 1, 8};
  std::string body(line.substr(0, line.size() - (line.ends_with(kLineEnd) ? kLineEnd.size() : 0)));
  const std::vector<std::string> fields = fields_of(body);
  if (fields.size() != kTextFields.back() + 1) return std::string(line);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const bool text = std::find(kTextFields.begin(), kTextFields.end(), i) != kTextFields.end();
    if (!text) {
      out += csv_field(fields[i]);
      continue;
    }
    out += '"';
    for (const char c : fields[i]) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += kLineEnd;
  return out;
}

// The line as the file writes it: in its form, its encoding, with its own
// line end; nothing, with the reason, when the file's encoding lacks a
// character of it.
std::optional<std::string> in_form(std::string_view line, const FileForm& form, std::string& error) {
  std::string out = form.every_text_quoted ? every_text_quoted(line) : std::string(line);
  if (form.shift_jis) {
    std::string cp932;
    if (!console::utf8_to_cp932_strictly(out, cp932)) {
      error = kNoteNotInShiftJis;
      return std::nullopt;
    }
    out = std::move(cp932);
  }
  if (form.line_end != kLineEnd && out.ends_with(kLineEnd)) {
    out.replace(out.size() - kLineEnd.size(), kLineEnd.size(), form.line_end);
  }
  return out;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A dangling symbolic link. Nothing is made at its target: a link whose
// file is gone most often points into a directory that is not where the
// records are looked for (a share not mounted, a folder moved), so the
// record is refused and the reason said.
constexpr std::string_view kNamesNothing = "it is a symbolic link that names a file that does not exist";

bool names_nothing(const std::string& path) {
  struct stat link {};
  struct stat target {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0 &&
         errno == ENOENT;
}

// The regular file the path names now, opened (made, if it is not there),
// locked, and still the one the path names once the lock is held. Closing
// it lets the lock go.
class CurrentFile {
 public:
  static std::optional<CurrentFile> open(const std::string& path, std::chrono::milliseconds patience,
                                         std::string& error);
  int fd() const { return fd_.get(); }
  bool created() const { return created_; }
  // Opened for writing only: the file may not be read.
  bool unread() const { return unread_; }
  off_t size() const { return size_; }
  // Cuts the file back to the size it had: what was written of a failed
  // record goes again, and a file made for it is removed.
  void take_back(const std::string& path) const;

 private:
  CurrentFile(console::Descriptor fd, bool created) : fd_(std::move(fd)), created_(created) {}
  console::Descriptor fd_;
  bool created_;
  bool unread_ = false;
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
    bool unread = false;
    int fd = ::open(path.c_str(), kFlags);
    // A file the user may append to but not read is appended to unread.
    if (fd < 0 && errno == EACCES) {
      fd = ::open(path.c_str(), (kFlags & ~O_RDWR) | O_WRONLY);
      unread = fd >= 0;
    }
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST && names_nothing(path)) {
        error = kNamesNothing;
        return std::nullopt;
      }
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) {
      error = cannot_open(errno);
      return std::nullopt;
    }
    CurrentFile file(console::Descriptor(fd), created);
    file.unread_ = unread;
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
      error = cannot_open(errno);
      return std::nullopt;
    }
    if (!S_ISREG(opened.st_mode)) {
      error = "is not a regular file any more";
      return std::nullopt;
    }
    int error_number = 0;
    const Lock lock = lock_exclusive(fd, patience, error_number);
    if (lock == Lock::kHeldByAnother) {
      error = kStaysLocked;
      return std::nullopt;
    }
    if (lock == Lock::kFailed) {
      error = cannot_lock(error_number);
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
  if (created_ && fstat(fd_.get(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    (void)unlink(path.c_str());
    return;
  }
  (void)ftruncate(fd_.get(), size_);
}

// Writes bytes to the file and syncs them; on failure takes them back out,
// so that the file and the report agree.
bool write_synced(RecordFile::Sync sync, const CurrentFile& file, const std::string& path, std::string_view bytes,
                  std::string& error) {
  int error_number = 0;
  if (all_written(file.fd(), bytes, error_number) && synced(sync, file.fd(), error_number) &&
      (!file.created() || directory_synced(sync, path, error_number))) {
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
console::Descriptor open_stream(const std::string& path, std::string& error) {
  console::Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.is_open()) {
    error = errno == ENXIO ? "cannot open for appending: no program reads from the FIFO" : cannot_open(errno);
  }
  return fd;
}

}  // namespace

std::unique_ptr<RecordFile> RecordFile::open(const std::string& path, std::string& error,
                                             std::chrono::milliseconds lock_patience, std::string_view note,
                                             Sync sync) {
  if (sync == nullptr) sync = ::fsync;
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
    console::Descriptor stream = open_stream(path, error);
    if (!stream.is_open()) return nullptr;
    auto file = std::unique_ptr<RecordFile>(new RecordFile(path, std::move(stream), lock_patience, sync));
    file->fifo_ = S_ISFIFO(named.st_mode);
    return file;
  }
  std::optional<CurrentFile> file = CurrentFile::open(path, lock_patience, error);
  if (!file) return nullptr;
  if (file->size() == 0) {
    std::string why;
    if (!write_synced(sync, *file, path, header_line(kLineEnd), why)) {
      error = "cannot write the header: " + why;
      return nullptr;
    }
  } else if (file->unread()) {
    auto unread = std::unique_ptr<RecordFile>(new RecordFile(path, console::Descriptor(), lock_patience, sync));
    unread->unread_ = true;
    return unread;
  } else if (const FileForm form = form_of(file->fd(), file->size()); !form.has_header) {
    error = form.refusal;
    return nullptr;
  } else if (std::string utf8_note(note), cp932; form.shift_jis && !console::utf8_to_cp932_strictly(utf8_note, cp932)) {
    error = kNoteNotInShiftJis;
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(path, console::Descriptor(), lock_patience, sync));
}

RecordFile::~RecordFile() = default;

bool RecordFile::append(std::string_view line, std::string& error) { return append(line, error, lock_patience_); }

bool RecordFile::append(std::string_view line, std::string& error, std::chrono::milliseconds lock_patience) {
  locked_out_ = false;
  if (stream_.is_open()) return append_to_stream(line, error, lock_patience);
  const std::optional<CurrentFile> file = CurrentFile::open(path_, lock_patience, error);
  if (!file) {
    locked_out_ = error == kStaysLocked;
    return false;
  }
  std::string bytes;
  if (file->size() == 0) {
    bytes = header_line(kLineEnd);  // made again, or emptied since it was opened
    bytes += line;
  } else if (file->unread()) {
    unread_ = true;
    bytes = line;  // neither its header nor its last line can be looked at
  } else {
    const FileForm form = form_of(file->fd(), file->size());
    if (!form.has_header) {
      error = form.refusal;
      return false;
    }
    std::optional<std::string> written = in_form(line, form, error);
    if (!written) return false;
    bytes = closing_of_last_line(file->fd(), file->size(), form);
    bytes += *written;
  }
  return write_synced(sync_, *file, path_, bytes, error);
}

// Nothing written can be taken back from a pipe or a device, and nothing
// written to a FIFO may be torn: a record that fits in PIPE_BUF bytes goes
// in one write, which the system keeps whole (waiting for room while the
// reader catches up), and a longer one through a blocking write, which
// returns once all of it is in. The lock keeps another program's records
// from coming between the pieces of a long one.
bool RecordFile::append_to_stream(std::string_view line, std::string& error, std::chrono::milliseconds lock_patience) {
  int error_number = 0;
  const Lock lock = lock_exclusive(stream_.get(), lock_patience, error_number);
  if (lock == Lock::kHeldByAnother) {
    error = kStaysLocked;
    locked_out_ = true;
    return false;
  }
  if (lock == Lock::kFailed) {
    error = cannot_lock(error_number);
    return false;
  }
  std::string bytes;
  // A FIFO's reader that saves the stream gets a record file: the header
  // comes with the first record.
  if (fifo_ && !header_sent_) bytes = header_line(kLineEnd);
  bytes += line;
  const bool written = write_whole(stream_.get(), bytes, error_number) && synced(sync_, stream_.get(), error_number);
  if (lock == Lock::kHeld) (void)flock(stream_.get(), LOCK_UN);
  if (written) header_sent_ = true;
  if (!written) error = error_number == EPIPE ? "no program reads from the FIFO any more" : reason(error_number);
  return written;
}

}  // namespace records
