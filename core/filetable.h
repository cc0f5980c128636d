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
// Closes a slot in use; false when written data did not all reach the file.
bool close_slot(int slot);
// The slot number an argument names (error 2 unless a number); -1 when it
// names no slot.
int slot_argument(const Cell* arg);
// The stream of a slot open with that status, or null.
std::FILE* slot_stream(int slot, int status);

}  // namespace velk
