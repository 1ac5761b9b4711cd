// mceval --summary FILE...: the record files read, checked and counted by
// note, printed in the locale's encoding. Nothing is drawn, no key is waited
// for, the terminal's mode is left alone and the files are only read.
#pragma once

#include <span>
#include <string>

namespace records {

struct SummaryFile {
  std::string path;
  std::string shown;  // how a message names it: quoted, with no byte that could act on a terminal
};

// 0 when every line was a record; 1 when a line was not (each said on
// standard error, the rest summarised) or the output did not get out; 2 when
// a file cannot be read or is no record file: one line on standard error then,
// and nothing on standard output.
int print_summary(std::span<const SummaryFile> files, const std::string& codeset);

}  // namespace records
