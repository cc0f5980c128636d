/*
 * Builds chains of chunk cells from C strings, and walks them to compare, measure or copy out
 * their bytes. The walks start at the first chunk, which is the car of the cell make_string
 * returns, and end at the NUL or at a chunk whose cdr is no cell. They take no cells, so only the
 * building needs a root against a collection. The last function grows a byte buffer, charging the
 * memory budget before it reserves.
 */
#include "core/strings.h"

#include <algorithm>
#include <new>

#include "core/storage.h"

namespace velk {

Cell* make_string(const char* s) {
    Cell* result;
    Cell* chunk;
    new_cell_pair(&result, &chunk);
    set_car(result, TAG_STRING, word_of(chunk));
    chunk->car_tag = 0;
    // new_cell below may collect; each chunk is linked before the next is taken, so rooting result
    // keeps the whole chain.
    Protect guard(result);
    int i = 0;
    for (;; s++) {
        // Tested before storing, so "abc" fills one chunk with its NUL while "abcd" needs a second
        // for the NUL alone.
        if (i == 4) {
            Cell* next = new_cell();
            next->car_tag = 0;
            set_cdr_cell(chunk, next);
            chunk = next;
            i = 0;
        }
        set_chunk_byte(chunk, i++, *s);
        if (*s == '\0') break;
    }
    return result;
}

bool chains_equal(const Cell* a, const Cell* b) {
    if (a == b) return true;
    for (;;) {
        for (int i = 0; i < 4; i++) {
            char x = chunk_byte(a, i);
            if (x != chunk_byte(b, i)) return false;
            if (x == '\0') return true;
        }
        if (a->cdr_tag != TAG_CELL || b->cdr_tag != TAG_CELL) return a->cdr_tag == b->cdr_tag;
        a = cdr_cell(a);
        b = cdr_cell(b);
    }
}

bool chain_equals(const Cell* chain, const char* name) {
    for (;;) {
        for (int i = 0; i < 4; i++) {
            char x = chunk_byte(chain, i);
            // A name that ends first differs here, so name never moves past its NUL.
            if (x != *name) return false;
            if (x == '\0') return true;
            name++;
        }
        if (chain->cdr_tag != TAG_CELL) return *name == '\0';
        chain = cdr_cell(chain);
    }
}

std::size_t chain_copy(const Cell* chain, char* out, std::size_t max) {
    std::size_t n = 0;
    for (;;) {
        for (int i = 0; i < 4; i++) {
            char x = chunk_byte(chain, i);
            // With max 2, "abc" gives "ab" and returns 2.
            if (x == '\0' || n == max) {
                out[n] = '\0';
                return n;
            }
            out[n++] = x;
        }
        if (chain->cdr_tag != TAG_CELL) break;
        chain = cdr_cell(chain);
    }
    out[n] = '\0';
    return n;
}

std::string chain_string(const Cell* chain) {
    std::string s;
    for (;;) {
        for (int i = 0; i < 4; i++) {
            char x = chunk_byte(chain, i);
            if (x == '\0') return s;
            s += x;
        }
        if (chain->cdr_tag != TAG_CELL) return s;
        chain = cdr_cell(chain);
    }
}

std::size_t chain_length(const Cell* chain) {
    std::size_t n = 0;
    for (;;) {
        for (int i = 0; i < 4; i++) {
            if (chunk_byte(chain, i) == '\0') return n;
            n++;
        }
        if (chain->cdr_tag != TAG_CELL) return n;
        chain = cdr_cell(chain);
    }
}

void grow_charged(std::string& s, std::size_t size) {
    // At least doubling keeps copies few: capacity 100 asked for 101 becomes 200.
    std::size_t old = s.capacity(), wanted = std::max(size, old * 2);
    // Both buffers exist while the bytes are copied.
    if (!charge_memory(wanted)) memory_exhausted();
    try {
        s.reserve(wanted);
    } catch (const std::bad_alloc&) {
        // The buffer did not grow, so its charge is undone before the unwinding.
        release_memory(wanted);
        memory_exhausted();
    }
    release_memory(old);
}

}  // namespace velk
