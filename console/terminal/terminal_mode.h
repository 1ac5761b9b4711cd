// The terminal's mode and the signals that must put it back. Kept apart from
// the rest of the console because signal handlers reach it: everything here
// is plain data and async-signal-safe calls.
#pragma once

#include <cstddef>
#include <string_view>

namespace console::terminal_mode {

// Installs the handlers for the break key, suspension, resumption, a resize
// and the signals that end the process, then takes single keys without echo
// on standard input, when it is a terminal, and asks the terminal to bracket
// pastes (ESC [ 200 ~ before one, ESC [ 201 ~ after it) where the output is
// that terminal too. Returns false if the terminal's
// mode could not be read or set: the mode is then as it was, but the
// handlers are in place (they put back only a mode that was changed).
bool enter();

// Puts the terminal's mode back as it was found, or as the user set it while
// the program was suspended, tells the terminal to bracket pastes no longer,
// and leaves the rendition normal, also from a background job and past
// output the terminal has stopped taking (which is dropped). Safe to call
// more than once, and from a signal handler.
void restore();

// After a stop the shell may have told the terminal to stop bracketing
// pastes: the console asks again once it is back in the foreground. Not
// once the program has begun to leave.
void bracket_pastes_again();

// The program has begun to give the terminal back: a SIGCONT no longer
// takes single keys, and the break key is left to the console's way out,
// which waits only where the key cuts the wait short (take_break). The
// console waits out the rest of a paste after this, then calls leave().
void begin_leaving();

// restore() on a way out (the end, the break key, a signal that ends the
// program): input still queued in the terminal, which the program leaves
// unread, is thrown away as well, as the terminal itself does on Ctrl-C, so
// that the shell is not handed the rest of a paste. It goes before the mode
// is put back, which would echo it, and once more after, for what came in
// meanwhile. Only from the foreground: in the background the queue is the
// shell's. It waits for nothing: a paste still arriving is the console's to
// wait out before. Safe from a signal handler.
void leave();

// The break key, while the console waits where it watches
// screen_events_fd() and take_break(): the handler only notes the key and
// wakes the wait, and the console ends the program from its own flow (where
// it may wait out the rest of a paste). Elsewhere, as while a record is
// written, the handler ends the program at once. A key noted just as the
// watch ends is taken by this call, which then ends the program.
void watch_for_break(bool watching);
// Whether the break key was noted since the last call.
bool take_break();

// Words for standard error on every way out, said once the terminal is put
// back (at the end, the break key, a signal that ends the program): what the
// program could not do meanwhile, or a notice (records written late). With
// words of a failure to say, the exit status is 1. Later words replace
// earlier ones; at most kPartingWordsSize bytes.
inline constexpr std::size_t kPartingWordsSize = 1024;
void set_parting_words(std::string_view words, bool failure);
// Says them, once, and returns the status to end with instead of status.
// Safe from a signal handler.
int say_parting_words(int status);

// Remembered so that a resumed program can show text in the same colour.
void note_text_attribute(int code);

// What the console keeps the terminal in while the program runs, on a
// terminal: autowrap off, so that text reaching the window's right edge (a
// window made smaller while text is typed out) is cut there as the redraw
// cuts it, never wrapped onto the rows below; and every rendition on black
// (on_black.h). Its output begins with them.
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
// The console has set them: a resume after a stop sets them again, and the
// shell gets autowrap back whenever it gets the terminal back.
void note_screen_settings();

// Whether the program may write to its output: it is not a terminal, or
// the program's process group is that terminal's foreground group (or the
// terminal has none for it).
bool output_in_foreground();

// Whether the program may use its terminal without being stopped for it:
// its process group is the terminal's foreground group, or the terminal
// has no foreground for it (not its controlling terminal, or no terminal).
bool in_foreground();

// The program found itself in the foreground again without a SIGCONT
// telling it so: single keys are taken again, as on a resume.
void came_to_foreground();

// The terminal went away under a read. Its hangup is on the way to this
// process as SIGHUP, and the program ends by it now rather than racing it
// to an end of input (whose status would say all went well). Returns only
// where no SIGHUP comes: the terminal is not the controlling one, or the
// signal came ignored.
void hang_up();

// The screen may need drawing again: the window's size changed, or the
// program was continued after a stop (of any kind).
struct ScreenEvents {
  bool resized = false;
  bool resumed = false;
};

// Readable when there are screen events to take, or a break key noted; -1
// before enter() (or where its pipe could not be made). A resize is noted
// only where the output is a terminal.
int screen_events_fd();
// The events since the last call, which empties the descriptor.
ScreenEvents take_screen_events();

}  // namespace console::terminal_mode
