// String chains: four bytes per chunk cell, the terminating NUL stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/value.h"

namespace velk {

// A fresh cell carrying a new chain holding a copy of s (up to its NUL).
Cell* make_string(const char* s);

// Byte i of a chunk (0 to 3).
inline char chunk_byte(const Cell* chunk, int i) { return reinterpret_cast<const char*>(&chunk->car)[i]; }
inline void set_chunk_byte(Cell* chunk, int i, char b) { reinterpret_cast<char*>(&chunk->car)[i] = b; }
// A chunk's four bytes as one number, byte 0 lowest where the machine is
// little-endian.
inline std::uint32_t chunk_word(const Cell* chunk) {
    std::uint32_t w;
    std::memcpy(&w, &chunk->car, 4);
    return w;
}
// The bytes of a chunk word that are NUL, each flagged by its top bit, on a
// little-endian machine; a flag above the lowest one may be false.
inline std::uint32_t nul_flags(std::uint32_t w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

// Byte for byte up to the NUL; true at once for the same chain.
bool chains_equal(const Cell* a, const Cell* b);
// chains_equal for two chains already known to be different cells. Strings
// that differ mostly do so in their first byte, tested in line.
inline bool distinct_chains_equal(const Cell* a, const Cell* b) {
    if (chunk_byte(a, 0) != chunk_byte(b, 0)) return false;
    return chains_equal(a, b);
}
// Exact comparison of a chain with a NUL-terminated name.
bool chain_equals(const Cell* chain, const char* name);
// Copies at most max bytes of the chain into out and NUL-terminates it
// (out holds max + 1 bytes); answers the number of bytes copied.
std::size_t chain_copy(const Cell* chain, char* out, std::size_t max);
std::string chain_string(const Cell* chain);
std::size_t chain_length(const Cell* chain);

// Room for `size` bytes in a buffer that grows with the data read (a file
// line, a token), counted against the memory budget of the blocks; the
// program stops with "Cannot get memory !!" when it would pass it.
void grow_charged(std::string& s, std::size_t size);
inline void reserve_charged(std::string& s, std::size_t size) {
    if (size > s.capacity()) [[unlikely]]
        grow_charged(s, size);
}

}  // namespace velk
