#include "ui/text/columns.h"

namespace velk {

namespace {

struct Range {
    char32_t first, last;
};

// East Asian Wide and Fullwidth blocks, and the common emoji.
constexpr Range WIDE[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x2E80, 0x303E},
    {0x3041, 0x33FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and the zero-width characters.
constexpr Range ZERO[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool in(const Range (&table)[N], char32_t c) {
    for (const Range& r : table)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

}  // namespace

int codepoint_columns(char32_t c) {
    if (c < 0x300) return 1;  // ASCII and Latin, controls included: one byte, one column
    if (in(ZERO, c)) return 0;
    return in(WIDE, c) ? 2 : 1;
}

bool shown_as_utf8(const char* bytes, std::size_t length) {
    return console_encoding != ConsoleEncoding::CP932 && valid_utf8(bytes, length);
}

std::vector<LineChar> split_line(const char* bytes, std::size_t length) {
    std::vector<LineChar> chars;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    bool utf8 = shown_as_utf8(bytes, length);
    int column = 0;
    for (std::size_t i = 0; i < length;) {
        int n, width;
        if (utf8) {
            n = utf8_length(b[i]);
            width = codepoint_columns(static_cast<char32_t>(utf8_decode(b + i, n)));
        } else {
            // A double-byte character takes two columns, as at a Shift-JIS
            // terminal; a lead byte cut off at the end takes one.
            n = sjis_length(b[i]);
            if (i + n > length) n = 1;
            width = n;
        }
        chars.push_back({static_cast<int>(i), n, column, width});
        column += width;
        i += n;
    }
    return chars;
}

int line_columns(const char* bytes, std::size_t length) {
    std::vector<LineChar> chars = split_line(bytes, length);
    return chars.empty() ? 0 : chars.back().column + chars.back().width;
}

}  // namespace velk
