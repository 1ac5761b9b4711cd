// The file the records are appended to. Each record goes out in one write
// on a descriptor opened for appending, under an exclusive lock, and is
// synced before append returns: programs recording to one file at once
// interleave whole records, and a record that was shown is on disk.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace records {

class RecordFile {
 public:
  // Opens (or creates, with the header) the file for appending. Null, with
  // the reason in error, when it cannot be opened or another kind of file
  // is there already (it does not begin with the header); the file is left
  // unchanged then. Another program's lock is waited for at most
  // lock_patience, at the start and for each record.
  static constexpr std::chrono::milliseconds kLockPatience{5000};
  static std::unique_ptr<RecordFile> open(const std::string& path, std::string& error,
                                          std::chrono::milliseconds lock_patience = kLockPatience);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends one whole line. False, with the reason in error, when it did not
  // get to the disk; nothing of it is left in the file then where that can be
  // undone (a regular file).
  bool append(std::string_view line, std::string& error);

 private:
  RecordFile(int fd, bool regular, std::chrono::milliseconds lock_patience)
      : fd_(fd), regular_(regular), lock_patience_(lock_patience) {}
  int fd_;
  bool regular_;  // a device or a pipe has no size, no header and no last line
  std::chrono::milliseconds lock_patience_;
};

}  // namespace records
