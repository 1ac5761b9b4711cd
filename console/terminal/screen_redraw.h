// What to write to draw a kept screen again on a terminal of a given size.
#pragma once

#include <functional>
#include <string>

#include "console/terminal/screen_copy.h"

namespace console {

struct WindowSize {
  int rows = 0;
  int columns = 0;
};

// Appends a character in the terminal's encoding; false when it has none.
using CharacterEncoder = std::function<bool(char32_t, std::string&)>;

// The bytes that make a terminal of the window's size show the image: every
// row from column 1, clipped to the window and never wrapped, the rest of the
// window blank in the blank rendition, then the cursor where it stood (or as
// near as the window allows), shown or hidden as it was, and the rendition
// the next character is to take.
std::string redraw_screen(const ScreenImage& image, WindowSize window, const CharacterEncoder& encode,
                          const Rendition& blank = {});

}  // namespace console
