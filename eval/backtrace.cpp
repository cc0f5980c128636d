#include "eval/backtrace.h"

#include <map>
#include <string>

#include "core/console.h"
#include "core/strings.h"
#include "eval/eval.h"
#include "reader/printer.h"

namespace velk {

LoadPlace load_place;

namespace {

struct DefinitionPlace {
    std::string file;  // empty: not defined by a load
    int line;
};
// One entry a symbol: the place of its latest definition.
std::map<Symbol*, DefinitionPlace> definition_places;

constexpr int FRAMES_IN_FULL = 20;
constexpr std::size_t SHORT_TEXT = 60;

// Appends what the printer writes for an atom.
std::string* capture_sink = nullptr;
void append_printed_atom(std::string& out, std::uint8_t tag, Word word) {
    Cell carrier{tag, TAG_SYMBOL, MARK_OUTSIDE_STORE, word, NIL()};
    std::string printed;
    capture_sink = &printed;
    void (*saved)(const char*) = report_write;
    report_write = [](const char* text) { *capture_sink += text; };
    {
        ReportScope capture;
        print_value(PRINT_INLINE, &carrier);
    }
    report_write = saved;
    while (!printed.empty() && printed.back() == ' ') printed.pop_back();
    out += printed;
}

// A value printed short: a few elements of a list, a few levels deep, and
// never more than a line, whatever the list (it may be circular).
void append_short(std::string& out, std::uint8_t tag, Word word, int depth) {
    if (out.size() > SHORT_TEXT) return;
    if (tag == TAG_STRING) {
        std::string s = chain_string(cell_of(word));
        out += '"' + (s.size() > 20 ? s.substr(0, 20) + "..." : s) + '"';
        return;
    }
    if (tag != TAG_CELL) {
        append_printed_atom(out, tag, word);
        return;
    }
    if (depth >= 3) {
        out += "(...)";
        return;
    }
    const Cell* c = cell_of(word);
    if (c->car_tag == TAG_SYMBOL && car_sym(c) == &sym_quote && c->cdr_tag == TAG_CELL) {
        const Cell* quoted = cdr_cell(c);
        if (quoted->cdr_tag == TAG_SYMBOL && quoted->cdr == NIL()) {
            out += '\'';
            append_short(out, quoted->car_tag, quoted->car, depth + 1);
            return;
        }
    }
    out += '(';
    for (int n = 0;; n++) {
        if (n == 5 || out.size() > SHORT_TEXT) {
            out += " ...";
            break;
        }
        if (n > 0) out += ' ';
        append_short(out, c->car_tag, c->car, depth + 1);
        if (c->cdr_tag == TAG_CELL) {
            c = cdr_cell(c);
            continue;
        }
        if (!(c->cdr_tag == TAG_SYMBOL && c->cdr == NIL())) {
            out += " . ";
            append_short(out, c->cdr_tag, c->cdr, depth + 1);
        }
        break;
    }
    out += ')';
}

// The value a parameter had in the frame whose bindings end below `above`:
// a newer binding of it saved that value; else it still holds it.
Half frame_value(Symbol* s, int above) {
    for (Binding* b = binding_stack.entries + above; b < binding_stack.next; b++)
        if (b->symbol == s) return {b->word, b->tag};
    return {s->value, s->value_tag};
}

// Where the search for the next frame's bindings starts: the frames are
// recorded innermost first, each below the one before.
int binding_cursor = 0;

// The frame's bindings: the newest run of entries, below the cursor, that
// names its parameters in order; its start, or -1.
int find_bindings(const std::vector<Symbol*>& params) {
    int n = static_cast<int>(params.size());
    for (int end = binding_cursor; end >= n; end--) {
        bool match = true;
        for (int i = 0; i < n && match; i++) match = binding_stack.entries[end - n + i].symbol == params[i];
        if (match) return end - n;
    }
    return -1;
}

int frames_recorded() {
    int n = 0;
    for (const TraceLine& line : error_trace) n += line.frame;
    return n;
}

// The symbol the definition is the function of, found on the oblist: the
// places remembered may name symbols of an interpreter since restarted.
Symbol* defined_as(Cell* definition) {
    if (sym_oblist.value_tag != TAG_CELL) return nullptr;
    for (const Cell* c = cell_of(sym_oblist.value);; c = cdr_cell(c)) {
        if (c->car_tag == TAG_SYMBOL) {
            Symbol* s = car_sym(c);
            if ((s->kind == EXPR || s->kind == FEXPR || s->kind == MACRO) && s->function_tag == TAG_CELL &&
                cell_of(s->function) == definition && definition_places.count(s))
                return s;
        }
        if (c->cdr_tag != TAG_CELL) return nullptr;
    }
}

// The method list entry (selector definition ...) in the list (tag, word).
bool lists_method(std::uint8_t tag, Word word, const Cell* definition, Word* selector) {
    for (int steps = 0; tag == TAG_CELL && steps < 10000; steps++) {
        const Cell* c = cell_of(word);
        if (c->car_tag == TAG_CELL) {
            const Cell* entry = car_cell(c);
            if (entry->cdr_tag == TAG_CELL && cdr_cell(entry)->car_tag == TAG_CELL &&
                car_cell(cdr_cell(entry)) == definition) {
                *selector = entry->car;
                return entry->car_tag == TAG_SYMBOL;
            }
        }
        tag = c->cdr_tag;
        word = c->cdr;
    }
    return false;
}

// The class or instance whose method lists hold the definition.
Symbol* method_owner(const Cell* definition, Word* selector) {
    if (sym_oblist.value_tag != TAG_CELL) return nullptr;
    for (const Cell* c = cell_of(sym_oblist.value);; c = cdr_cell(c)) {
        if (c->car_tag == TAG_SYMBOL) {
            Symbol* s = car_sym(c);
            if ((s->kind == CLASS && lists_method(s->function_tag, s->function, definition, selector)) ||
                ((s->kind == CLASS || s->kind == INSTANCE) &&
                 lists_method(s->instance_methods_tag, s->instance_methods, definition, selector)))
                return s;
        }
        if (c->cdr_tag != TAG_CELL) return nullptr;
    }
}

void append_name(std::string& out, const Symbol* s) { append_printed_atom(out, TAG_SYMBOL, word_of(s)); }

}  // namespace

void forget_definitions() { definition_places.clear(); }

void note_definition(Symbol* s) { definition_places[s] = {load_place.file ? load_place.file : "", load_place.line}; }

void record_frame(Cell* definition) {
    if (!is_lambda(definition)) return;
    int recorded = frames_recorded();
    if (recorded == 0) binding_cursor = binding_stack.depth();
    if (recorded >= FRAMES_IN_FULL) {
        // One line counts the frames left out.
        static int left_out;
        TraceLine& last = error_trace.back();
        if (!last.frame || last.text.rfind("  ... ", 0) != 0) {
            left_out = 0;
            error_trace.push_back({true, ""});
        }
        error_trace.back().text = "  ... and " + std::to_string(++left_out) + " more";
        return;
    }
    std::vector<Symbol*> params;
    Cell* params_cell = cdr_cell(definition);
    if (params_cell->car_tag == TAG_CELL)
        for (Cell* p = car_cell(params_cell); p->car_tag == TAG_SYMBOL; p = cdr_cell(p)) {
            params.push_back(car_sym(p));
            if (p->cdr_tag != TAG_CELL) break;
        }
    int base = find_bindings(params);
    std::string text = recorded == 0 ? "backtrace, innermost first:\n  in (" : "  in (";
    Symbol* name = defined_as(definition);
    Word selector = 0;
    Symbol* owner = name ? nullptr : method_owner(definition, &selector);
    if (name) {
        append_name(text, name);
    } else if (owner) {
        append_name(text, sym_of(selector));
    } else {
        text += "lambda";
    }
    if (base >= 0) {
        int above = base + static_cast<int>(params.size());
        for (Symbol* p : params) {
            Half v = frame_value(p, above);
            text += ' ';
            append_short(text, static_cast<std::uint8_t>(v.tag), v.word, 0);
        }
        binding_cursor = base;
    }
    text += ')';
    if (owner) {
        text += ", a method of ";
        append_name(text, owner);
    }
    if (name) {
        const DefinitionPlace& place = definition_places[name];
        if (!place.file.empty()) text += ", defined at " + place.file + ":" + std::to_string(place.line);
    }
    error_trace.push_back({true, text});
}

void record_guarded_frame(int above) { record_frame(protect_stack[protect_depth() - 1 - above]); }

}  // namespace velk
