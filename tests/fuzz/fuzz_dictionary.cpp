// Writes the libFuzzer dictionary: every built-in's name, as registered,
// and the characters the reader gives a meaning to.
#include <cstdio>
#include <initializer_list>

#include "session/registry.h"

int main() {
    for (const velk::BuiltinEntry* e = velk::builtin_table; e->routine; e++) {
        std::putchar('"');
        for (const char* p = e->name; *p; p++) {
            if (*p == '"' || *p == '\\') std::putchar('\\');
            std::putchar(*p);
        }
        std::puts("\"");
    }
    for (const char* token :
         {"(", ")", "'", "\\\"", " . ", ";", "\\x0a", "nil", "t", "1e", "-.5", "lambda", "self", "super", "quote"})
        std::printf("\"%s\"\n", token);
    return 0;
}
