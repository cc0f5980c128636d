// The encoding the program sees at the console. Strings are bytes; with
// CP932 (Shift-JIS, the code page old programs were written in) the console
// translates at its edges, so a program sees the bytes it saw on Windows
// while the person at the terminal reads and types UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

enum class ConsoleEncoding : unsigned char { UTF8, CP932 };
extern ConsoleEncoding console_encoding;

// Takes "utf-8" or "cp932" (also "shift_jis", "sjis"), in any case; false
// for another name.
bool set_console_encoding(std::string_view name);

// The length of the UTF-8 sequence that `lead` starts, 0 when it starts none.
int utf8_length(unsigned char lead);
// The code point of a complete sequence, or -1 when it is not valid UTF-8.
long utf8_decode(const unsigned char* bytes, int length);
bool valid_utf8(const char* bytes, std::size_t length);
// The length of the Shift-JIS (CP932) character that `lead` starts (1 or 2).
int sjis_length(unsigned char lead);
// Every byte is ASCII or part of a complete CP932 character.
bool valid_cp932(const char* bytes, std::size_t length);
// Characters CP932 lacks, and text that is not UTF-8, keep their bytes.
std::string utf8_to_cp932(std::string_view text);
std::string cp932_to_utf8(std::string_view text);

// CP932 text shown as UTF-8 as it is written, piece by piece: a lead byte
// at the end of one piece waits for the next.
class Cp932Display {
public:
    std::string feed(std::string_view piece);
    // What still waits, for the end of the output.
    std::string flush();

private:
    std::string lead_;
};

}  // namespace velk
