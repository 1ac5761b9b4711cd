// The control bytes of the console, by name: what the application writes to
// sound the bell or begin a control text, and the keys the console treats on
// its own. Plain char, so that they go into byte strings as they are; every
// one is below 128, so it reads the same as an int key code.
#pragma once

namespace console {

inline constexpr char kBreakKey = 3;  // Ctrl-C, the keyboard's STOP key
inline constexpr char kBell = 7;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
inline constexpr char kLineFeed = 10;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kEnterKey = kCarriageReturn;  // what read_key returns for Enter
inline constexpr char kEscape = 27;

}  // namespace console
