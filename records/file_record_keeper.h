// The terminal program's records: each evaluation a line of the record
// file, stamped with the local time. A record that cannot be written is
// counted, and the dialogue goes on as if it had been.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "evaluation/record_keeper.h"
#include "records/record_file.h"

namespace records {

class FileRecordKeeper final : public evaluation::RecordKeeper {
 public:
  using Clock = std::function<std::time_t()>;
  // Told after each record that was not written: what to say at the end.
  using Lost = std::function<void(const std::string& summary)>;

  FileRecordKeeper(std::unique_ptr<RecordFile> file, std::string file_shown, std::string note, Clock clock, Lost lost);

  void keep(const evaluation::CompletedEvaluation& evaluation) override;
  int not_written() const { return not_written_; }

 private:
  std::unique_ptr<RecordFile> file_;
  std::string file_shown_;
  std::string note_;
  Clock clock_;
  Lost lost_;
  int not_written_ = 0;
  std::string first_reason_;
};

}  // namespace records
