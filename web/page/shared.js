// What the page and the program must agree on. The program's values are in
// its C++ (the screen's size, the key decoder's longest sequence, the
// typed-ahead limit, the pause step); tests/web/unit/shared.test.mjs holds
// these equal to them.

// The screen the program draws.
export const kColumns = 80;
export const kRows = 25;
// Keys typed ahead and kept at least, as on a terminal; past them further
// keys are dropped, so that the break key behind them still acts.
export const kTypedAheadKeys = 1 << 20;
// The longest escape sequence the program's key decoder takes as one key.
export const kLongestKeySequence = 32;
// The pause after each step of typed-out text, in milliseconds.
export const kPauseStepMs = 15;
