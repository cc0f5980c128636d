// The page's way to the interpreter. The worker that runs the interpreter
// blocks while it waits, so the page cannot post messages to it; instead
// the page writes records into a ring in a SharedArrayBuffer it handed to
// the worker at start-up and wakes it with Atomics.notify on the head. A
// record is a type word, a length word (bytes) and the payload padded to
// whole words. The interrupt button sets a word of its own.
#pragma once

#include <cstdint>
#include <string>

namespace velk::web {

// The page reads the constants of this header from page/channel.js, which
// the build writes from them (web/channel_js.cmake): the enumerators of
// RecordType as RECORD.<name>, those of ChannelWord and CHANNEL_WORDS as
// plain constants, each without its prefix.

// The words of the buffer: the page's write index, the worker's read index,
// the interrupt flag, then CHANNEL_WORDS words of records.
enum ChannelWord : std::int32_t {
    CHANNEL_HEAD = 0,
    CHANNEL_TAIL = 1,
    CHANNEL_INTERRUPT = 2,
    CHANNEL_RING = 3,
};
constexpr std::int32_t CHANNEL_WORDS = 1 << 18;

enum RecordType : std::int32_t {
    RECORD_LINE = 1,          // a line typed into the input line
    RECORD_INTERRUPT = 2,     // only wakes a wait; the flag word says the rest
    RECORD_UPLOAD = 3,        // name length word, name, the file's bytes
    RECORD_WINDOW_EVENT = 4,  // six int32 for the graphic windows
    RECORD_LIST_FILES = 5,    // the page wants the files of the page's file system
    RECORD_DOWNLOAD = 6,      // a path whose bytes the page wants
    RECORD_CLOSE = 7,         // the page closed the console
    RECORD_SYMBOLS = 8,       // a prefix whose symbols the page wants
    RECORD_PICTURE = 9,       // int32 window id: the page wants its whole surface
    RECORD_REMOVE = 10,       // a path to delete
    RECORD_RENAME = 11,       // the old path, a NUL, the new one
    RECORD_STORE = 12,        // as an upload, with a full path: another tab wrote it
};

// Handles the records that have come; when there are none, first waits up
// to `timeout_ms` (negative: without limit) for one. True when a record
// was handled.
bool service_channel(double timeout_ms);

// Whether the interrupt button was pressed since the last call.
bool take_interrupt_press();

// Where the records other than window events go; set by the front end.
struct Inbox {
    void (*line)(const std::string& text);
    void (*close)();
    void (*upload)(const std::string& name, const std::string& bytes);
    void (*list_files)(const std::string& purpose);
    void (*download)(const std::string& path);
    void (*symbols)(const std::string& prefix);
    void (*remove)(const std::string& path);
    void (*rename)(const std::string& paths);
    void (*store)(const std::string& path, const std::string& bytes);
    // After records were handled: the front end shows what changed.
    void (*handled)();
};
void set_inbox(const Inbox& inbox);

}  // namespace velk::web
