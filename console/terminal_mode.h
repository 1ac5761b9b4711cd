// The terminal's mode and the signals that must put it back. Kept apart from
// the rest of the console because signal handlers reach it: everything here
// is plain data and async-signal-safe calls.
#pragma once

namespace console::terminal_mode {

// Installs the handlers for the break key, suspension and the signals that
// end the process, then takes single keys without echo on standard input,
// when it is a terminal. Returns false if the terminal's mode could not be
// read or set: the mode is then as it was, but the handlers are in place
// (they put back only a mode that was changed).
bool enter();

// Puts the terminal's mode back as it was found, or as the user set it while
// the program was suspended, and leaves the rendition normal, also from a
// background job and past output the terminal has stopped taking (which is
// dropped). Safe to call more than once, and from a signal handler.
void restore();

// Remembered so that a resumed program can show text in the same colour.
void note_text_attribute(int code);

}  // namespace console::terminal_mode
