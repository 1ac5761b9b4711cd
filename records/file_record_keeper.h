// The terminal program's records: each evaluation a line of the record
// file, stamped with the local time. A record that cannot be written is
// counted, and the dialogue goes on as if it had been; one that waits for
// another program's lock is kept and written at the next chance.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "evaluation/record_keeper.h"
#include "records/record_file.h"

namespace records {

class FileRecordKeeper final : public evaluation::RecordKeeper {
 public:
  using Clock = std::function<std::time_t()>;
  // Told after each record that was not written, or kept waiting, or
  // written late: what to say at the end, in at most the given bytes, and
  // whether it says a failure (records lost) or only a notice.
  using Lost = std::function<void(const std::string& summary, bool failure)>;
  // How long the dialogue waits for another program's lock for each record;
  // the way out waits for RecordFile::kLockPatience.
  static constexpr std::chrono::milliseconds kDialoguePatience{100};

  FileRecordKeeper(std::unique_ptr<RecordFile> file, std::string file_shown, std::string note, Clock clock, Lost lost,
                   std::size_t most_said = kUnbounded);

  void keep(const evaluation::GivenAnswers& answers) override;
  void settle() override;
  int not_written() const { return not_written_; }
  std::size_t waiting() const { return waiting_.size(); }

  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

 private:
  struct Waiting {
    std::string line;
    bool waited = false;  // it has already waited for the lock once
  };
  void write_waiting(std::chrono::milliseconds patience);
  void tell();
  std::string said(std::string_view count, std::string_view what, std::string_view why) const;

  std::unique_ptr<RecordFile> file_;
  std::string file_shown_;
  std::string note_;
  Clock clock_;
  Lost lost_;
  std::size_t most_said_;
  std::deque<Waiting> waiting_;
  int not_written_ = 0;
  int written_late_ = 0;
  bool told_ = false;
  bool unread_ = false;  // the file may not be read: said once
  std::string first_reason_;
};

}  // namespace records
