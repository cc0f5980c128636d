// The ten file slots programs reach files through.
#pragma once

#include <cstdio>

#include "core/value.h"

namespace velk {

constexpr int FILE_SLOTS = 10;

enum SlotStatus { SLOT_FREE = 0, SLOT_READ = 1, SLOT_WRITE = 2 };

struct FileSlot {
    std::FILE* stream;
    int status;
    int lines_read = 0;    // line ends the reader has passed
    int fetched_line = 0;  // the line the reader fetched last, from 1
    int datum_line = 0;    // where the datum read last starts
    bool ended_open = false;  // the file ended inside that datum's lists
};

extern FileSlot file_table[FILE_SLOTS];

void clear_file_table();
// Closes every open stream so that nothing written is lost at exit.
void close_all_files();
// The slot number an argument names (error 2 unless a number); -1 when it
// names no slot.
int slot_argument(const Cell* arg);
// The stream of a slot open with that status, or null.
std::FILE* slot_stream(int slot, int status);

}  // namespace velk
