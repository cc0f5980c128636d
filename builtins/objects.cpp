#include "builtins/objects.h"

#include "builtins/lists.h"
#include "core/args.h"
#include "eval/send.h"

namespace velk {

namespace {

// The cells carrying the first `count` elements of a list value; missing
// elements stay null.
void list_elements(const Cell* value, Cell** out, int count) {
    for (int i = 0; i < count; i++) out[i] = nullptr;
    if (value->car_tag != TAG_CELL) return;
    Cell* c = car_cell(value);
    for (int i = 0; i < count; i++) {
        out[i] = c;
        if (c->cdr_tag != TAG_CELL) return;
        c = cdr_cell(c);
    }
}

void store_element(std::uint8_t& tag, Word& word, const Cell* element) {
    tag = element ? element->car_tag : std::uint8_t{TAG_SYMBOL};
    word = element ? element->car : NIL();
}

// Drops, in place, the entries whose head is not a symbol and every entry
// whose selector an earlier entry already has.
void clean_method_list(FieldRef list) {
    Cell* first = nullptr;
    Cell* last = nullptr;
    for (Cell* c = cell_of(list.word);;) {
        std::uint8_t end_tag = c->cdr_tag;
        Word end = c->cdr;
        Cell* entry = selector_of(c);
        if (entry && !(first && find_in_list(TAG_CELL, word_of(first), entry->car))) {
            if (last) {
                set_cdr_cell(last, c);
            } else {
                first = c;
            }
            last = c;
            // The kept part ends here until the next kept cell is linked.
            set_cdr_nil(last);
        }
        if (end_tag != TAG_CELL) {
            if (last) set_cdr(last, end_tag, end);
            break;
        }
        c = cell_of(end);
    }
    list.tag = first ? TAG_CELL : TAG_SYMBOL;
    list.word = first ? word_of(first) : NIL();
}

// The entries of the argument list go in front of the class's list, in
// fresh cells, so that the argument is never linked into the class and
// adding one quoted list twice cannot make the class's list circular.
Cell* add_methods(Cell* args, bool instance_methods) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (!is_symbol(args) || car_sym(args)->kind != CLASS) raise_error(ERROR_ARGUMENT_TYPE);
    Cell* list = cdr_cell(args);
    if (list->car_tag != TAG_CELL) return args;
    FieldRef methods = method_field(car_sym(args), instance_methods);
    Protect keep(args);
    Cell* head = new_cell();
    Protect keep_head(head);
    Cell* tail = head;
    for (Cell* e = car_cell(list);; e = cdr_cell(e)) {
        Cell* c = new_cell();
        copy_car(c, e);
        set_cdr_cell(tail, c);
        tail = c;
        if (e->cdr_tag != TAG_CELL) break;
    }
    if (methods.tag == TAG_CELL) set_cdr(tail, TAG_CELL, methods.word);
    methods.tag = TAG_CELL;
    methods.word = head->cdr;
    clean_method_list(methods);
    return args;
}

}  // namespace

Cell* bi_class(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (!is_symbol(args)) raise_error(ERROR_ARGUMENT_TYPE);
    Symbol* s = car_sym(args);
    if (s->kind == SUBR || s->kind == FSUBR) raise_error(ERROR_BUILTIN_ARGUMENT);
    Cell* parts[5];
    list_elements(cdr_cell(args), parts, 5);
    Cell* parent = parts[0];
    bool has_parent = parent && parent->car_tag == TAG_SYMBOL && !is_nil_word(parent->car);
    s->parent = has_parent ? car_sym(parent) : nullptr;
    store_element(s->class_vars_tag, s->class_vars, parts[1]);
    store_element(s->instance_vars_tag, s->instance_vars, parts[2]);
    store_element(s->function_tag, s->function, parts[3]);
    store_element(s->instance_methods_tag, s->instance_methods, parts[4]);
    s->kind = CLASS;
    s->direct = direct_send;
    return args;
}

Cell* bi_instance(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* name_arg = cdr_cell(args);
    if (!is_symbol(args) || !is_symbol(name_arg)) raise_error(ERROR_ARGUMENT_TYPE);
    Symbol* cls = car_sym(args);
    Symbol* name = car_sym(name_arg);
    if (cls->kind != CLASS || name->kind == SUBR || name->kind == FSUBR) raise_error(ERROR_BUILTIN_ARGUMENT);
    Protect keep(args);
    Cell* copy = copy_structure(carry(cls->instance_vars_tag, cls->instance_vars));
    name->instance_vars_tag = copy->car_tag;
    name->instance_vars = copy->car;
    name->parent = cls;
    name->kind = INSTANCE;
    name->direct = direct_send;
    return args;
}

Cell* bi_add_cmethod(Cell* args) { return add_methods(args, false); }
Cell* bi_add_imethod(Cell* args) { return add_methods(args, true); }

}  // namespace velk
