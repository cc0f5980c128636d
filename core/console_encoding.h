// The encoding the program sees at the console. Strings are bytes; with
// CP932 (Shift-JIS, the code page old programs were written in) the console
// translates at its edges, so a program sees the bytes it saw on Windows
// while the person at the terminal reads and types UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velk {

enum class ConsoleEncoding : unsigned char { UTF8, CP932 };
extern ConsoleEncoding console_encoding;

// Takes "utf-8" or "cp932" (also "shift_jis", "sjis"), in any case; false
// for another name.
bool set_console_encoding(std::string_view name);

bool is_utf8(std::string_view text);
// Every byte is ASCII or part of a complete CP932 character.
bool is_cp932(std::string_view text);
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
