#include "core/console_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace velk {

ConsoleEncoding console_encoding = ConsoleEncoding::UTF8;

namespace {

bool trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Converts with iconv a character at a time where it can: a sequence it
// cannot convert is kept byte for byte, so nothing typed or printed is lost.
std::string convert(const char* to, const char* from, std::string_view text) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    out.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char buffer[256];
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buffer, o - buffer);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: one byte goes through unchanged.
            out += *in++;
            in_left--;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

bool set_console_encoding(std::string_view name) {
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (same_ignoring_case(name, utf8)) {
            console_encoding = ConsoleEncoding::UTF8;
            return true;
        }
    for (std::string_view cp932 : {"cp932", "shift_jis", "shift-jis", "sjis"})
        if (same_ignoring_case(name, cp932)) {
            console_encoding = ConsoleEncoding::CP932;
            return true;
        }
    return false;
}

int utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

long utf8_decode(const unsigned char* b, int length) {
    if (length < 1 || utf8_length(b[0]) != length) return -1;
    if (length == 1) return b[0];
    for (int i = 1; i < length; i++)
        if ((b[i] & 0xC0) != 0x80) return -1;
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (b[0] == 0xE0 && b[1] < 0xA0) return -1;
    if (b[0] == 0xED && b[1] >= 0xA0) return -1;
    if (b[0] == 0xF0 && b[1] < 0x90) return -1;
    if (b[0] == 0xF4 && b[1] >= 0x90) return -1;
    long c = b[0] & (0x7F >> length);
    for (int i = 1; i < length; i++) c = (c << 6) | (b[i] & 0x3F);
    return c;
}

bool valid_utf8(const char* bytes, std::size_t length) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length;) {
        int n = utf8_length(b[i]);
        if (n == 0 || i + n > length || utf8_decode(b + i, n) < 0) return false;
        i += n;
    }
    return true;
}

int sjis_length(unsigned char lead) { return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1; }

bool valid_cp932(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        // Bytes that stand for no character of the code page.
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) return false;
        if (sjis_length(b) == 1) continue;
        if (i + 1 >= length || !trail_byte(static_cast<unsigned char>(bytes[i + 1]))) return false;
        i++;
    }
    return true;
}

std::string utf8_to_cp932(std::string_view text) {
    if (!valid_utf8(text.data(), text.size())) return std::string(text);
    return convert("CP932", "UTF-8", text);
}

std::string cp932_to_utf8(std::string_view text) { return convert("UTF-8", "CP932", text); }

std::string Cp932Display::feed(std::string_view piece) {
    std::string text = lead_;
    text += piece;
    lead_.clear();
    // The text starts at a character, so its lead bytes are known from the
    // start; a trail byte may be ASCII (0x5C in many kana and kanji).
    for (std::size_t k = 0; k < text.size(); k++) {
        if (sjis_length(static_cast<unsigned char>(text[k])) == 1) continue;
        if (k + 1 == text.size()) {
            lead_ = text.substr(k);
            text.resize(k);
            break;
        }
        k++;
    }
    return cp932_to_utf8(text);
}

std::string Cp932Display::flush() {
    std::string rest;
    rest.swap(lead_);
    return rest;
}

}  // namespace velk
