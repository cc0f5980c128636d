// The ten file slots programs reach files through.
#pragma once

#include <cstdio>

#include "core/value.h"

namespace velk {

constexpr int FILE_SLOTS = 10;

enum SlotStatus { SLOT_FREE = 0, SLOT_READ = 1, SLOT_WRITE = 2 };

constexpr int SLOT_NAME_MAX = 255;

struct FileSlot {
    std::FILE* stream;
    int status;
    int lines_read = 0;       // line ends the reader has passed
    int fetched_line = 0;     // the line the reader fetched last, from 1
    int datum_line = 0;       // where the datum read last starts
    bool ended_open = false;  // the file ended inside that datum's lists
    // Set once a write to the slot failed (and was reported): the file
    // lacks some of what the program wrote.
    bool write_failed = false;
    // Set once a read failed (and was reported): the program did not get
    // all of the file.
    bool read_failed = false;
    char name[SLOT_NAME_MAX + 1] = {};
};

extern FileSlot file_table[FILE_SLOTS];

void clear_file_table();
// Closes every open stream so that nothing written is lost at exit.
void close_all_files();
// After writing to a slot: a failed write is reported on standard error
// with the file's name and the system's reason, once per slot.
void check_slot_writes(int slot);
// The warning for output that could not be written to `name`, on standard
// error.
void report_cannot_write(const char* name, int error);
// A read on a slot that failed, not for a signal: said once on standard
// error with the file's name and the system's reason.
void report_read_failure(int slot, int error);
// After a read on a slot that failed: when a signal broke it, the `n`
// bytes taken go back to the stream, the signal's work is done at this
// safe point and the read may be tried again (true); anything else is a
// read error, reported, that ends the reading (false).
bool retry_slot_read(int slot, const char* taken, std::size_t n);
// Closes a slot in use; false when written data did not all reach the
// file, or a read of it failed.
bool close_slot(int slot);
// The slot number an argument names (error 2 unless a number); -1 when it
// names no slot.
int slot_argument(const Cell* arg);
// The stream of a slot open with that status, or null.
std::FILE* slot_stream(int slot, int status);

}  // namespace velk
