// The calls between the program and its web page, in both directions,
// written down once. The program calls the page through Module.host for a
// run and through Module.view for the view of the records (the page's side
// of both: web/page/host.js); the page calls the program's main and its
// exported functions (below, extern "C": the records' lines and the view's,
// all from web/page/program.js, the view's on the instance that serves the
// records, in the view's worker or on the page's thread; the shared
// constants from the page's build, web/assemble.mjs). Strings cross as UTF-8
// on this side and as JavaScript strings on the page's; bytes as a
// Uint8Array.
//
// One run of the program is one instance of the module; the page makes a fresh
// one for every run and calls its main (web/main.cpp) itself, once the
// instance is made (noInitialRun). Once a run has ended (its end, the break
// key, the touch stop, a failure), the page ignores its calls and never
// answers its waits, so that the program stops where it is and is dropped: the
// break key never reaches the program, through keys or a pause; the page ends
// the run itself, at once, whatever the program is doing.
#pragma once

#include <span>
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

// The view of the records: the page hands the program the record files it
// reads (the records it keeps, and any file added to the view), a part at a
// time, and the program checks and counts them as the terminal version's
// --summary does, and hands each piece of what it found back through
// Module.view, the page's side of these calls (web/page/host.js), but the
// records themselves, which the page takes packed, as many at a time as it
// asks for (mceval_view_records, below). Strings go as UTF-8 with their
// size.
namespace view {

// Module.view.files[file]: the bytes of the part of file the page is
// handing over (a Uint8Array), copied.
std::string file(int file);

// Module.view.fileSaid(file, words): what is said of a whole file, in the
// page's words (records/fault.h).
void file_said(int file, std::string_view words);

// Module.view.badLine(file, line, reason): a line of file that is no
// record, and why.
void bad_line(int file, int line, std::string_view reason);

// Module.view.note(all, note, evaluations, felt): a row of the table (all:
// the row over all notes), felt the counts in question order, an array.
// Its advice follows, most often first.
void note(bool all, std::string_view note, int evaluations, std::span<const int> felt);

// Module.view.advice(advice, count): one advice of the row before, and
// how often it was given.
void advice(std::string_view advice, int count);

}  // namespace view
}  // namespace console

// The page's calls of the program, made on an instance whose main is not
// run (noInitialRun): the one that serves the records (web/page/program.js),
// or the build's own. First, through Module.ccall, the record file's lines
// as the terminal version writes them (records/csv_record.h). The time's
// fields are local ones, month 1 to 12, with the offset in minutes east of
// UTC. Each returns UTF-8 that stays valid until the next call.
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

// What the page and the program must agree on, as JSON: the page's terminal
// (kColumns, kRows), the questions (kQuestionCount), the key decoder's
// longest sequence (kLongestKeySequence), the keys typed ahead
// (kTypedAheadKeys), the pause step in milliseconds (kPauseStepMs), the
// form of a record's time stamp (kTimeStampForm, records/csv_record.h).
// Asked by the page's build (web/assemble.mjs) of the program the page is
// built with, which makes them the page's module mceval:shared.
const char* mceval_shared_constants();

// The view of the records, called one part at a time so that the page
// hands the browser back between any two (web/page/record_reading.js
// through web/page/program.js), on the instance that serves the records
// (the view's worker's, or the page's); each drawing of the view makes them
// in this order. Each hands back what it found through Module.view (above).
//
// A drawing starts afresh, nothing read, with room made for about count
// records.
void mceval_view_expect(int count);

// Reads the next part of file (Module.view.files[file]), cut anywhere;
// kept: one of the records the page keeps, each of which is counted, where
// any other file's are counted only where not read before.
void mceval_view_read(int file, int kept);

// All of file is read: says what there is to say of it (fileSaid, badLine).
void mceval_view_file_done(int file);

// The table and the advice of all that was read (note, advice).
void mceval_view_summarise();

// Puts the records newest first; returns their number.
int mceval_view_order();

// The records newest first, from the from-th on, count of them at most,
// packed: for each its file's number, its time stamp, note, code and
// advice, apart by U+001F, the records apart by U+001E (no field of a
// record holds a control character), NUL-ended; valid until the next call.
// The advice is left empty where a record before it in the pack has the
// same code, whose advice it is.
const char* mceval_view_records(int from, int count);
}
