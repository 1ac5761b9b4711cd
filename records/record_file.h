// The file the records are appended to. Each record goes out on a
// descriptor opened for appending, under an exclusive lock, and is synced
// before append returns: programs recording to one file at once interleave
// whole records, and a record that was shown is on disk.
//
// A regular file is looked up by its path again for every record, so that a
// file another program put in its place (an editor or a spreadsheet saving
// it, a sync tool) gets the record, and a deleted one is made again: a
// record is in the file the path names, or it is reported as not written.
// A FIFO or a device is the one opened at the start, for writing only; a
// FIFO gets the header with the first record, and no record torn.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/terminal/descriptor.h"

namespace records {

class RecordFile {
 public:
  // Opens (or creates, with the header) the file for appending. Null, with
  // the reason in error, when it cannot be opened, another kind of file is
  // there already (it does not begin with the header), or it is a FIFO that
  // nobody reads; the file is left as it was then (a file made for it is
  // removed again), or its records are in Shift_JIS (a spreadsheet saved
  // it so) and the note (UTF-8) has a character that encoding lacks.
  // Another program's lock is waited for at most lock_patience, at the start
  // and for each record.
  static constexpr std::chrono::milliseconds kLockPatience{5000};
  // What puts a descriptor's writes on the disk, as fsync does: 0, or -1
  // with errno set. The tests give one that fails.
  using Sync = int (*)(int fd);
  // sync: the system's fsync when null.
  static std::unique_ptr<RecordFile> open(const std::string& path, std::string& error,
                                          std::chrono::milliseconds lock_patience = kLockPatience,
                                          std::string_view note = "", Sync sync = nullptr);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends one whole line as the program writes it (UTF-8, ending in CR
  // LF), in the form the file has: its line end (LF or CR alone), every
  // text field quoted where a spreadsheet saved it so, and in Shift_JIS
  // where its records are. False, with the reason in error, when it did not
  // get to the disk; nothing of it is left in the file then where that can
  // be undone (a regular file).
  bool append(std::string_view line, std::string& error);
  // The same with another patience for the lock than the file's.
  bool append(std::string_view line, std::string& error, std::chrono::milliseconds lock_patience);
  // Whether the last append failed only because another program held the
  // lock all the while: the record can be written later.
  bool locked_out() const { return locked_out_; }
  // Whether the file may be written but not read (mode 0222): its records
  // are appended without its header being checked.
  bool unread() const { return unread_; }

 private:
  RecordFile(std::string path, console::Descriptor stream, std::chrono::milliseconds lock_patience, Sync sync)
      : path_(std::move(path)), stream_(std::move(stream)), lock_patience_(lock_patience), sync_(sync) {}
  bool append_to_stream(std::string_view line, std::string& error, std::chrono::milliseconds lock_patience);
  std::string path_;
  console::Descriptor stream_;  // a FIFO's or a device's; none for a regular file
  std::chrono::milliseconds lock_patience_;
  Sync sync_;
  bool locked_out_ = false;
  bool fifo_ = false;
  bool unread_ = false;
  bool header_sent_ = false;
};

}  // namespace records
