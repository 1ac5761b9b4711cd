/*
 * Turns each finished evaluation into one stamped line for the record file, and after a failed
 * append hands the lost_ callback a fresh summary of the failures so far.
 */
#include "records/file_record_keeper.h"

#include <utility>

#include "records/csv_record.h"

namespace records {

FileRecordKeeper::FileRecordKeeper(std::unique_ptr<RecordFile> file, std::string file_shown, std::string note,
                                   Clock clock, Lost lost)
    : file_(std::move(file)),
      file_shown_(std::move(file_shown)),
      note_(std::move(note)),
      clock_(std::move(clock)),
      lost_(std::move(lost)) {}

void FileRecordKeeper::keep(const evaluation::CompletedEvaluation& evaluation) {
  std::string error;
  if (file_->append(format_record(local_time(clock_()), note_, evaluation), error)) return;
  ++not_written_;
  // Later failures raise the count but leave the first reason in place for the summary to quote.
  if (first_reason_.empty()) first_reason_ = error;
  lost_("mceval: " + std::to_string(not_written_) + (not_written_ == 1 ? " record" : " records") + " not written to " +
        file_shown_ + ": " + first_reason_ + "\n");
}

}  // namespace records
