// The renditions the screens are written in, as ECMA-48 codes for
// set_text_attribute: menus, the table and the farewell in the normal one,
// prompts in yellow, questions in green, the answer instructions in cyan and
// the advice in white (the first lines of one advice screen in yellow).
#pragma once

namespace evaluation {

inline constexpr int kNormal = 0;
inline constexpr int kGreen = 32;
inline constexpr int kYellow = 33;
inline constexpr int kCyan = 36;
inline constexpr int kWhite = 37;

}  // namespace evaluation
