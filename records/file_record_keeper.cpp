#include "records/file_record_keeper.h"

#include <utility>

#include "records/csv_record.h"

namespace records {

namespace {

constexpr std::string_view kLocked = "the file stays locked by another program";

std::string records_counted(int count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

// The name cut in its middle to at most `most` bytes, at a path's slash
// where it can be, so that the count and the reason around it are said
// whole: "'/home/a/.../2026/runs.csv'".
std::string shortened(const std::string& shown, std::size_t most) {
  constexpr std::string_view kCut = "...";
  if (shown.size() <= most) return shown;
  if (most < kCut.size() + 2) return std::string(kCut);
  const std::size_t keep = most - kCut.size();
  const std::size_t head = keep / 4;
  std::size_t tail_from = shown.size() - (keep - head);
  // The tail from a slash, or else from a byte that begins no character of
  // more bytes (an ASCII byte), so that no character is split.
  const std::size_t slash = shown.find('/', tail_from);
  if (slash != std::string::npos && slash + 1 < shown.size()) {
    tail_from = slash;
  } else {
    while (tail_from < shown.size() && static_cast<unsigned char>(shown[tail_from]) >= 0x80) ++tail_from;
  }
  std::size_t head_to = head;
  while (head_to > 0 && static_cast<unsigned char>(shown[head_to]) >= 0x80) --head_to;
  return shown.substr(0, head_to) + std::string(kCut) + shown.substr(tail_from);
}

}  // namespace

FileRecordKeeper::FileRecordKeeper(std::unique_ptr<RecordFile> file, std::string file_shown, std::string note,
                                   Clock clock, Lost lost, std::size_t most_said)
    : file_(std::move(file)),
      file_shown_(std::move(file_shown)),
      note_(std::move(note)),
      clock_(std::move(clock)),
      lost_(std::move(lost)),
      most_said_(most_said) {}

void FileRecordKeeper::keep(const evaluation::GivenAnswers& answers) {
  waiting_.push_back({format_record(local_time(clock_()), note_, answers)});
  write_waiting(kDialoguePatience);
}

void FileRecordKeeper::settle() {
  if (waiting_.empty()) return;
  write_waiting(RecordFile::kLockPatience);
  // Still locked after the last wait: these are lost now.
  if (!waiting_.empty()) {
    not_written_ += static_cast<int>(waiting_.size());
    if (first_reason_.empty()) first_reason_ = kLocked;
    waiting_.clear();
    tell();
  }
}

// The records in the order they were kept: one held by the lock holds the
// ones after it, so that the file keeps their order.
void FileRecordKeeper::write_waiting(std::chrono::milliseconds patience) {
  const bool was_told = told_;
  bool changed = false;
  while (!waiting_.empty()) {
    std::string error;
    Waiting& next = waiting_.front();
    if (file_->append(next.line, error, patience)) {
      if (next.waited) ++written_late_;
      changed = changed || next.waited || (file_->unread() && !unread_);
      unread_ = unread_ || file_->unread();
      waiting_.pop_front();
      continue;
    }
    if (file_->locked_out()) {
      for (Waiting& each : waiting_) {
        changed = changed || !each.waited;
        each.waited = true;
      }
      break;
    }
    ++not_written_;
    changed = true;
    if (first_reason_.empty()) first_reason_ = error;
    waiting_.pop_front();
  }
  if (changed || (was_told && waiting_.empty() && written_late_ > 0)) tell();
}

std::string FileRecordKeeper::said(std::string_view count, std::string_view what, std::string_view why) const {
  std::string start = "mceval: ";
  start += count;
  start += what;
  std::string end = ": ";
  end += why;
  end += '\n';
  const std::size_t around = start.size() + end.size();
  const std::string name =
      most_said_ == kUnbounded || around >= most_said_ ? file_shown_ : shortened(file_shown_, most_said_ - around);
  return start + name + end;
}

// What the end says, as things stand: the records lost and why, those
// still waiting for the lock (lost if the program ends now), or, once every
// record that waited is written, that they were written late.
void FileRecordKeeper::tell() {
  const int unwritten = not_written_ + static_cast<int>(waiting_.size());
  // Said once, before the rest.
  std::string words = unread_ ? said("", "records appended unread to ",
                                     "the file may be written but not read, so its header was not checked")
                              : "";
  if (unwritten > 0) {
    words += said(records_counted(unwritten), " not written to ", first_reason_.empty() ? kLocked : first_reason_);
  } else if (written_late_ > 0) {
    words +=
        said(records_counted(written_late_), " written late to ", "another program held the file's lock meanwhile");
  }
  if (words.empty()) return;
  told_ = true;
  lost_(words, unwritten > 0);
}

}  // namespace records
