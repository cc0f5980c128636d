#include "ui/text/completion.h"

#include <cstring>

#include "core/strings.h"
#include "core/value.h"

namespace velk {

// The oblist is a list a program may change: only the symbols on it are
// names, and it may have been made circular (a second walk at half the
// speed is met then).
std::vector<std::string> symbols_starting_with(const std::string& prefix) {
    std::vector<std::string> names;
    Cell* slow = &oblist_head;
    bool slow_steps = false;
    for (Cell* c = &oblist_head;;) {
        if (c->car_tag == TAG_SYMBOL && car_sym(c)->name) {
            std::string name = chain_string(car_sym(c)->name);
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        if (c->cdr_tag != TAG_CELL) break;
        c = cdr_cell(c);
        if (slow_steps) slow = cdr_cell(slow);
        slow_steps = !slow_steps;
        if (c == slow) break;
    }
    return names;
}

bool inside_string(const char* line, int end) {
    bool open = false;
    for (int i = 0; i < end && line[i]; i++)
        if (line[i] == '"' && !(i > 0 && line[i - 1] == '\\')) open = !open;
    return open;
}

}  // namespace velk
