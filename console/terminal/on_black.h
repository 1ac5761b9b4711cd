// The PC console drew every rendition on black; a terminal draws the
// normal rendition in its theme's colours, which may be dark text on white,
// where the advice's white can hardly be read. On a terminal the console
// follows the renditions in what it writes and puts each one on black.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Black behind white text, what the console's output starts with and what
// attribute 0 becomes.
inline constexpr std::string_view kWhiteOnBlack = "\x1b[37;40m";

class OnBlack {
 public:
  // Copies bytes to out. Each rendition (SGR) that leaves the background,
  // or the foreground, to the terminal's own default is followed by what
  // puts black, or white, back; a sequence may come in pieces.
  void pass(std::string_view bytes, std::string& out);

 private:
  enum class Scan { text, escape, sequence };
  void take(char byte, std::string& out);
  void end_rendition(std::string& out);

  Scan scan_ = Scan::text;
  std::string parameters_;  // of the control sequence being read
  // Starting with kWhiteOnBlack, the terminal's own colours are never in use.
  bool default_foreground_ = false;
  bool default_background_ = false;
};

}  // namespace console
