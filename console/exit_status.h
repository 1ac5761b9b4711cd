// The program's exit statuses, the same for every way it runs: the dialogue,
// --help and --version, and --summary. --help and the manual list them.
#pragma once

namespace console {

inline constexpr int kExitSuccess = 0;
// The terminal could not be set up or its output went away, reading its
// input failed, a record was not written, or a summarised line was not a
// record; one line on standard error says which.
inline constexpr int kExitFailure = 1;
// An argument, a FILE or a TEXT that cannot be taken: nothing was done.
inline constexpr int kExitRefused = 2;

}  // namespace console
