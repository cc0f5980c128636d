#include "ui/text/completion.h"

#include <cstring>

#include "core/strings.h"
#include "core/value.h"

namespace velk {

std::vector<std::string> symbols_starting_with(const std::string& prefix) {
    std::vector<std::string> names;
    for (Cell* c = &oblist_head;; c = cdr_cell(c)) {
        std::string name = chain_string(car_sym(c)->name);
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        if (c->cdr_tag != TAG_CELL) break;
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
