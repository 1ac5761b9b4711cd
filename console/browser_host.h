// The calls between the program and its web page, written down once: the
// page's side is web/page/host.js (Module.host, for the calls the program
// makes of the page) and web/page/record_lines.js (the calls the page makes
// of the program). Strings cross as UTF-8 on this side and as JavaScript
// strings on the page's; bytes as a Uint8Array.
//
// One run of the program is one instance of the module; the page makes a
// fresh one for every run. Once a run has ended (its end, the break key,
// the touch stop, a failure), the page ignores its calls and never answers
// its waits, so that the program stops where it is and is dropped: the
// break key never reaches the program, through keys or a pause; the page
// ends the run itself, at once, whatever the program is doing.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The page's terminal: the program's screen as the terminal version shows
// it on a terminal of this size.
inline constexpr int kPageColumns = 80;
inline constexpr int kPageRows = 25;

namespace host {

// Module.host.write(bytes): the output of the program since its last wait,
// as UTF-8 bytes; returns nothing. Called only just before a wait (keys,
// pause, end), so that what the program draws between two waits reaches the
// terminal in one write.
void write(std::string_view utf8);

// Module.host.keys(): waits until a key has been typed and returns the keys
// typed ahead, as a string: whole keystrokes, at most 256 UTF-16 units at a
// time, never a character or an escape sequence of up to the key decoder's
// longest split between two calls, never the break key (byte 3). A NUL key
// stays a key.
std::string keys();

// Module.host.pause(milliseconds): waits the pause, paced against a running
// deadline; returns nothing.
//
// Both waits also give the browser a turn where the program has run on for
// long, and hold the program while the terminal is far behind what it was
// written (flow control).
void pause(double milliseconds);

// Module.host.end(status): the program has ended with status; the page
// shows the end and offers a fresh start. Never returns.
[[noreturn]] void end(int status);

// Module.host.fail(reason): the program cannot run (its conversions could
// not be set up); the page says so and offers no fresh start. Returns.
void fail(const char* reason);

// Module.host.record(code, advice): an evaluation reached its advice; the
// page keeps it with its own note and clock. code is the five answers as
// the rule table writes them ("10110"), advice the advice screen's first
// line. Called before the advice is drawn; returns.
void record(std::string_view code, std::string_view advice);

}  // namespace host
}  // namespace console

// The page's calls of the program, made through Module.ccall on an instance
// whose main is not run (noInitialRun), for the records the page keeps: the
// record file's lines as the terminal version writes them (records/
// csv_record.h). The time's fields are local ones, month 1 to 12, with the
// offset in minutes east of UTC. Each returns UTF-8 that stays valid until
// the next call.
extern "C" {

// The time stamp of a record: 2026-12-20T14:05:31+09:00.
const char* mceval_record_stamp(int year, int month, int day, int hour, int minute, int second, int offset_minutes);

// The file's start: the byte order mark and the header line, CRLF included.
const char* mceval_records_head();

// A record's line, CRLF included, from its stamp's fields, the note as
// typed (note_size bytes of UTF-8, a NUL among them a character: control
// characters become spaces, records::page_note), the code and the advice.
const char* mceval_record_line(int year, int month, int day, int hour, int minute, int second, int offset_minutes,
                               const char* note, int note_size, const char* code, const char* advice);
}
