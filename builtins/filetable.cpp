/*
 * Keeps the table of open streams and maps an argument to a slot, and a slot with a wanted status
 * to its stream. The -1 for a bad number passes through slot_stream as null.
 */
#include "builtins/filetable.h"

#include "core/args.h"

namespace velk {

FileSlot file_table[FILE_SLOTS];

// Forgets the streams without closing them; close_all_files closes them.
void clear_file_table() {
    for (FileSlot& s : file_table) s.status = SLOT_FREE;
}

void close_all_files() {
    for (FileSlot& s : file_table) {
        if (s.status != SLOT_FREE) std::fclose(s.stream);
        s.status = SLOT_FREE;
    }
}

int slot_argument(const Cell* arg) {
    std::int32_t n = index_arg(arg, 2);
    return n >= 0 && n < FILE_SLOTS ? n : -1;
}

std::FILE* slot_stream(int slot, int status) {
    if (slot < 0 || file_table[slot].status != status) return nullptr;
    return file_table[slot].stream;
}

}  // namespace velk
