// Japanese legacy locales (EUC-JP, Shift_JIS) made for a test with
// localedef, where the machine can, in a directory of the test's own.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace e2e {

// A directory of its own for each run, removed at the end: runs side by side
// (or one killed half-way) never see each other's half-written locale.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string name = (std::filesystem::temp_directory_path() / "mceval-e2e-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct LegacyLocale {
  std::string name;     // as LC_ALL names it: "ja_JP.eucJP"
  std::string charmap;  // localedef's and iconv's name: "EUC-JP", "SHIFT_JIS"
};

inline const LegacyLocale kEucJp{"ja_JP.eucJP", "EUC-JP"};
inline const LegacyLocale kShiftJis{"ja_JP.SJIS", "SHIFT_JIS"};

// Makes the locale in dir; false where localedef cannot. Shift_JIS is not
// ASCII-compatible (0x5C is the yen sign), which localedef warns of and
// makes the locale anyway when forced.
inline bool make_locale(const std::filesystem::path& dir, const LegacyLocale& locale) {
  const std::filesystem::path made = dir / locale.name;
  const std::string command = "localedef -c -i ja_JP -f " + locale.charmap + " " + made.string() + " >/dev/null 2>&1";
  (void)std::system(command.c_str());
  return std::filesystem::exists(made / "LC_CTYPE");
}

// The environment that selects the locale made in dir.
inline std::vector<std::string> legacy_environment(const std::filesystem::path& dir, const LegacyLocale& locale) {
  return {"LOCPATH=" + dir.string(), "LC_ALL=" + locale.name};
}

}  // namespace e2e
