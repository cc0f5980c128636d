#include "builtins/define.h"

#include "core/args.h"
#include "core/interrupt.h"
#include "eval/backtrace.h"
#include "eval/eval.h"

namespace velk {

namespace {

Cell* define(Cell* args, Kind kind) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (!is_symbol(args)) raise_error(ERROR_ARGUMENT_TYPE);
    Symbol* s = car_sym(args);
    if (s->kind == SUBR || s->kind == FSUBR) raise_error(ERROR_BUILTIN_ARGUMENT);
    Cell* definition = cdr_cell(args);
    s->function_tag = definition->car_tag;
    s->function = definition->car;
    s->kind = kind;
    // Replaces an object's send entry (built-ins never get here); a function
    // defined by a lambda expression is entered directly.
    s->direct = kind == EXPR && is_lambda_expression(s->function_tag, s->function) ? direct_expr : nullptr;
    note_definition(s);
    return args;
}

// The entry (indicator . value) that the list cell e carries, or null.
inline Cell* entry_of(const Cell* e, Word indicator) {
    if (e->car_tag != TAG_CELL) return nullptr;
    Cell* entry = car_cell(e);
    // The word first: most entries a walk passes differ in it.
    return entry->car == indicator && entry->car_tag == TAG_SYMBOL ? entry : nullptr;
}

// The entry of the indicator in a property list from its cell e on, with a
// safe point at every step: the list may be circular.
[[gnu::noinline]] Cell* find_property_polled(const Cell* e, Word indicator) {
    for (;; e = cdr_cell(e)) {
        if (Cell* entry = entry_of(e, indicator)) return entry;
        if (e->cdr_tag != TAG_CELL) return nullptr;
        check_interrupt();
    }
}

// Entries walked before the first safe point: a short list is searched
// with no call that would need registers saved around it.
constexpr int UNPOLLED_ENTRIES = 32;

// The property-list entry (indicator . value) of s, or null.
inline Cell* find_property(const Symbol* s, Word indicator) {
    if (s->plist_tag != TAG_CELL) return nullptr;
    const Cell* e = cell_of(s->plist);
    for (int i = 0; i < UNPOLLED_ENTRIES; i++) {
        if (Cell* entry = entry_of(e, indicator)) return entry;
        if (e->cdr_tag != TAG_CELL) return nullptr;
        e = cdr_cell(e);
    }
    return find_property_polled(e, indicator);
}

}  // namespace

Cell* bi_de(Cell* args) { return define(args, EXPR); }
Cell* bi_df(Cell* args) { return define(args, FEXPR); }
Cell* bi_dm(Cell* args) { return define(args, MACRO); }

Cell* bi_set(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (!assignable(args)) raise_error(ERROR_ARGUMENT_TYPE);
    // The second argument is stored as it stands; setq_form is the one that evaluates it.
    assign(car_sym(args), half_of(cdr_cell(args)));
    return args;
}

Cell* bi_setf(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (assignable(args)) {
        Protect keep(args);
        Cell* value = eval(cdr_cell(args));
        assign(car_sym(args), half_of(value));
        return value;
    }
    Protect keep(args);
    forget_place();
    eval(args);
    Place place = noted_place();
    // The place's cell stays alive while the value is computed, even when
    // nothing else holds it any more.
    Protect keep_place(place.cell ? place.cell : &nil_cell);
    Cell* value = eval(cdr_cell(args));
    if (!place.cell) raise_error(ERROR_NOT_SETF_PLACE);
    if (place.car_half) {
        copy_car(place.cell, value);
        if (place.array) note_array_store(place.array, value->car_tag);
    } else {
        set_cdr(place.cell, value->car_tag, value->car);
    }
    forget_place();
    return value;
}

namespace {

// A new entry (indicator . value) in front of s's property list.
[[gnu::noinline]] void add_property(Symbol* s, Half value, Word indicator) {
    Cell* pair;
    Cell* link;
    {
        KeepValue keep(value);
        new_cell_pair(&pair, &link);
    }
    init_car(pair, TAG_SYMBOL, indicator);
    init_cdr(pair, value.tag, value.word);
    init_car(link, TAG_CELL, word_of(pair));
    init_cdr(link, s->plist_tag, s->plist);
    s->plist_tag = TAG_CELL;
    s->plist = word_of(link);
}

// Stores value under the indicator in s's property list.
inline void put_property(Symbol* s, Half value, Word indicator) {
    if (Cell* entry = find_property(s, indicator)) {
        set_cdr(entry, value.tag, value.word);
        return;
    }
    add_property(s, value, indicator);
}

// What get answers: nil for the symbol nil, whatever is stored.
inline Half property_value(Half s, Half indicator) {
    if (is_nil(s)) return {NIL(), TAG_SYMBOL};
    if (s.tag != TAG_SYMBOL || indicator.tag != TAG_SYMBOL) raise_error(ERROR_ARGUMENT_TYPE);
    Cell* entry = find_property(sym_of(s.word), indicator.word);
    return entry ? Half{entry->cdr, entry->cdr_tag} : Half{NIL(), TAG_SYMBOL};
}

Half definition_value(Half s, Kind kind) {
    if (s.tag != TAG_SYMBOL) raise_error(ERROR_ARGUMENT_TYPE);
    Symbol* sym = sym_of(s.word);
    return sym->kind == kind ? Half{sym->function, sym->function_tag} : Half{NIL(), TAG_SYMBOL};
}

Cell* definition_of(Cell* args, Kind kind) {
    if (!exactly_one(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Half value = definition_value(half_of(args), kind);
    return is_nil(value) ? &nil_cell : carry(value.tag, value.word);
}

}  // namespace

Cell* bi_putprop(Cell* args) {
    if (!exactly_three(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* value = cdr_cell(args);
    Cell* indicator = cdr_cell(value);
    if (!is_symbol(args) || !is_symbol(indicator)) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    put_property(car_sym(args), half_of(value), indicator->car);
    return args;
}

namespace {

// The values of the last two argument forms of a property built-in, from
// `first`, left to right; the second is read after the first is evaluated,
// as the general path reads it. The indicator is nearly always quoted: then
// nothing is evaluated after the first value, which needs no root. False
// when a throw went past.
inline bool property_arguments(Cell* first, Half& x, Half& y) {
    x = eval_value(first);
    if (is_thrown(x)) [[unlikely]]
        return false;
    Cell* second = next_arg(first);
    if (quoted_form_value(second, y)) return true;
    if (is_plain_form(second)) {
        y = eval_value(second);
        return true;
    }
    KeepValue keep(x);
    y = eval_value(second);
    return !is_thrown(y);
}

// get of two argument forms from `first`, evaluated in turn.
[[gnu::noinline]] Half get_evaluating(Cell* cell, Cell* first) {
    Half s, indicator;
    if (!property_arguments(first, s, indicator)) [[unlikely]]
        return thrown_half();
    current_form = cell;
    return property_value(s, indicator);
}

}  // namespace

Half direct_putprop(Cell* cell, Cell* form) {
    Cell* a = three_argument_forms(form);
    if (!a) return general_value(cell);
    // The first value needs no root while the others are computed: symbol
    // records are never collected, and any other value is an error that
    // does not show it.
    Half s = eval_value(a);
    if (is_thrown(s)) [[unlikely]]
        return s;
    Half value, indicator;
    if (!property_arguments(next_arg(a), value, indicator)) [[unlikely]]
        return thrown_half();
    current_form = cell;
    if (s.tag != TAG_SYMBOL || indicator.tag != TAG_SYMBOL) raise_error(ERROR_ARGUMENT_TYPE);
    put_property(sym_of(s.word), value, indicator.word);
    return s;
}

Cell* bi_get(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Half value = property_value(half_of(args), half_of(cdr_cell(args)));
    return is_nil(value) ? &nil_cell : carry(value.tag, value.word);
}

Half direct_get(Cell* cell, Cell* form) {
    Cell* a = two_argument_forms(form);
    if (!a) return general_value(cell);
    // The common call, of a variable or a constant and a quoted indicator,
    // evaluates nothing: it is read at once, in a frame that keeps nothing
    // across a call.
    Half indicator;
    if (is_plain_form(a) && quoted_form_value(cdr_cell(a), indicator)) {
        Half s = plain_value(a);
        current_form = cell;
        return property_value(s, indicator);
    }
    return get_evaluating(cell, a);
}

Cell* bi_getex(Cell* args) { return definition_of(args, EXPR); }
Cell* bi_getfex(Cell* args) { return definition_of(args, FEXPR); }
Cell* bi_getm(Cell* args) { return definition_of(args, MACRO); }

Half direct_getex(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half s) { return definition_value(s, EXPR); });
}
Half direct_getfex(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half s) { return definition_value(s, FEXPR); });
}
Half direct_getm(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half s) { return definition_value(s, MACRO); });
}

Cell* bi_gc(Cell*) {
    collect_garbage();
    return &t_cell;
}

Cell* bi_gcmsg(Cell* args) {
    if (!is_symbol(args)) raise_error(ERROR_ARGUMENT_TYPE);
    // Symbols other than nil and t leave the setting alone.
    if (car_is_nil(args)) gc_report = false;
    if (args->car == word_of(&sym_t)) gc_report = true;
    return &t_cell;
}

Cell* bi_bye(Cell*) {
    // Only raises the flag and returns; load_file tests it after each form of a script.
    fatal_flag = true;
    return &nil_cell;
}

}  // namespace velk
