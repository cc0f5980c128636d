#include "builtins/lists.h"

#include "core/args.h"
#include "core/interrupt.h"
#include "core/list_builder.h"
#include "eval/eval.h"

namespace velk {

namespace {

inline bool single_list_arg(const Cell* args) { return args->car_tag == TAG_CELL && exactly_one(args); }

// The cell reached from c by following `walk` (each 'a' a car half, 'd' a
// cdr half), or null where the walk leaves the list. In line, so that a
// walk known when compiling becomes straight code.
[[gnu::always_inline]] inline Cell* walk_list(Cell* c, const char* walk) {
    for (const char* w = walk; *w; w++) {
        if (*w == 'a') {
            if (c->car_tag != TAG_CELL) return nullptr;
            c = car_cell(c);
        } else {
            if (c->cdr_tag != TAG_CELL) return nullptr;
            c = cdr_cell(c);
        }
    }
    return c;
}

// Answers the half `final` ('a' or 'd') of the cell reached from the list
// argument, which becomes the place for setf.
Cell* access(Cell* args, const char* walk, char final) {
    if (!single_list_arg(args)) {
        if (car_is_nil(args)) return &nil_cell;
        raise_error(ERROR_ARGUMENT_COUNT);
    }
    Cell* x = walk_list(car_cell(args), walk);
    if (!x) return &nil_cell;
    note_place(x, final == 'a');
    if (final == 'a') return x;
    Protect keep(args);
    return carry(x->cdr_tag, x->cdr);
}

// The same for the value of the one argument form.
[[gnu::always_inline]] inline Half access_value(Half list, const char* walk, char final) {
    if (list.tag != TAG_CELL) {
        if (is_nil(list)) return nil_result<Half>();
        raise_error(ERROR_ARGUMENT_COUNT);
    }
    Cell* x = walk_list(cell_of(list.word), walk);
    if (!x) return nil_result<Half>();
    note_place(x, final == 'a');
    return final == 'a' ? half_of(x) : Half{x->cdr, x->cdr_tag};
}

// The walk of the accessor named c X1 ... Xk r: Xk back to X2.
struct AccessorPath {
    char walk[4];
    char final;
};

constexpr AccessorPath path_of(const char* name) {
    // The letter next to the c is applied last. For "cdaddr" final is 'd', k stops at 4 and the
    // walk is "dda". With at most three steps the last element of walk stays 0 and ends the
    // string.
    AccessorPath p{{0, 0, 0, 0}, name[1]};
    int k = 1;
    while (name[k + 1] != 'r') k++;
    int n = 0;
    for (int i = k; i >= 2; i--) p.walk[n++] = name[i];
    return p;
}

Cell* nth_cdrs(Cell* args, int n) {
    if (!single_list_arg(args)) {
        if (car_is_nil(args)) return &nil_cell;
        raise_error(ERROR_ARGUMENT_COUNT);
    }
    Cell* x = car_cell(args);
    for (int i = 0; i < n; i++) {
        if (x->cdr_tag != TAG_CELL) return &nil_cell;
        x = cdr_cell(x);
    }
    note_place(x, true);
    return x;
}

// The cell reached by n cdrs for nth and nthcdr, or null for a nil answer.
std::int32_t nth_count(Half n) {
    std::int32_t i = index_value(n, ERROR_ARGUMENT_TYPE);
    if (i < 0) raise_error(ERROR_ARGUMENT_TYPE);
    return i;
}

// The cell n cdrs after x, or null when the list ends before.
Cell* cdrs_after(Cell* x, std::int32_t n) {
    for (std::int32_t i = 0; i < n; i++) {
        if (x->cdr_tag != TAG_CELL) return nullptr;
        x = cdr_cell(x);
        check_interrupt();
    }
    return x;
}

Cell* nth_walk(Cell* args) {
    std::int32_t n = nth_count(half_of(args));
    if (!has_second(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* list = cdr_cell(args);
    if (list->car_tag == TAG_CELL && exactly_one(list)) return cdrs_after(car_cell(list), n);
    if (car_is_nil(list)) return nullptr;
    raise_error(ERROR_ARGUMENT_COUNT);
}

// A fresh list of the elements of the list carried by `list_arg`, each
// replaced by `map(element cell)` or dropped when that answers null; the
// dotted tail is dropped.
template <typename Map>
Cell* rebuild(Cell* args, Cell* list_arg, Map map) {
    // Guards the values that map may answer as well, because they are cells of the argument list.
    Protect keep(args);
    ListBuilder result;
    for (Cell* c = car_cell(list_arg);; c = cdr_cell(c)) {
        check_interrupt();
        // The value is taken from the car half of the cell map answers; the source list is not
        // changed.
        if (Cell* element = map(c)) result.append(element);
        if (c->cdr_tag != TAG_CELL) break;
    }
    return result.finish();
}

}  // namespace

#define VELK_DEFINE_ACCESSOR(name, routine, ...)                                                \
    Cell* bi_##routine(Cell* args) {                                                            \
        static constexpr AccessorPath p = path_of(name);                                        \
        return access(args, p.walk, p.final);                                                   \
    }                                                                                           \
    Half direct_##routine(Cell* cell, Cell* form) {                                             \
        static constexpr AccessorPath p = path_of(name);                                        \
        return direct_one(cell, form, [](Half x) { return access_value(x, p.walk, p.final); }); \
    }
VELK_ACCESSORS(VELK_DEFINE_ACCESSOR)
#undef VELK_DEFINE_ACCESSOR

Cell* bi_fifth(Cell* args) { return nth_cdrs(args, 4); }
Cell* bi_sixth(Cell* args) { return nth_cdrs(args, 5); }
Cell* bi_seventh(Cell* args) { return nth_cdrs(args, 6); }
Cell* bi_eighth(Cell* args) { return nth_cdrs(args, 7); }
Cell* bi_ninth(Cell* args) { return nth_cdrs(args, 8); }
Cell* bi_tenth(Cell* args) { return nth_cdrs(args, 9); }

Cell* bi_nth(Cell* args) {
    Cell* x = nth_walk(args);
    if (!x) return &nil_cell;
    note_place(x, true);
    return x;
}

Half direct_nth(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half n, Half list) {
        std::int32_t i = nth_count(n);
        if (list.tag != TAG_CELL) {
            if (is_nil(list)) return list;
            raise_error(ERROR_ARGUMENT_COUNT);
        }
        Cell* x = cdrs_after(cell_of(list.word), i);
        if (!x) return Half{NIL(), TAG_SYMBOL};
        note_place(x, true);
        return half_of(x);
    });
}

Cell* bi_nthcdr(Cell* args) {
    Cell* x = nth_walk(args);
    if (!x) return &nil_cell;
    note_place(x, false);
    Protect keep(x);
    return carry(x->cdr_tag, x->cdr);
}

Cell* bi_cons(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* pair;
    Cell* result;
    {
        Protect keep(args);
        new_cell_pair(&pair, &result);
    }
    Cell* second = cdr_cell(args);
    init_copy_car(pair, args);
    init_cdr(pair, second->car_tag, second->car);
    init_car(result, TAG_CELL, word_of(pair));
    return result;
}

namespace {

// The pair is fresh.
inline Cell* fill_pair(Cell* pair, Half x, Half y) {
    init_car(pair, x.tag, x.word);
    init_cdr(pair, y.tag, y.word);
    return pair;
}

// The slow way to a pair, past live cells or through a collection. It
// fills the pair itself, so that the common path holds nothing across the
// call: a recursion through cons pays that path's frame at every level.
[[gnu::noinline]] Cell* filled_pair_slow(Half x, Half y) {
    if (Cell* pair = take_after_live()) return fill_pair(pair, x, y);
    KeepValue keep_x(x);
    KeepValue keep_y(y);
    return fill_pair(new_cell_slow(), x, y);
}

}  // namespace

Half direct_cons(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) {
        Cell* pair = take_free_cell_at_sweep();
        pair = pair ? fill_pair(pair, x, y) : filled_pair_slow(x, y);
        return Half{word_of(pair), TAG_CELL};
    });
}

Cell* bi_list(Cell* args) {
    if (is_args_none(args)) return &nil_cell;
    // The argument cells themselves become the list; they are not copied.
    return carry_list(args);
}

// The fresh argument list is the list itself, with no carrier.
Half direct_list(Cell* cell, Cell* form) {
    Cell* values = eval_args(form);
    current_form = cell;
    if (is_args_none(values)) return {NIL(), TAG_SYMBOL};
    return {word_of(values), TAG_CELL};
}

namespace {

inline bool is_atom_value(std::uint8_t t) {
    // Arrays are missing here, so an array is neither an atom nor a list to these predicates.
    return t == TAG_INT || t == TAG_SYMBOL || t == TAG_STRING || t == TAG_FLOAT;
}

}  // namespace

Cell* bi_null(Cell* args) { return truth(car_is_nil(args)); }
Cell* bi_listp(Cell* args) { return truth(args->car_tag == TAG_CELL); }
Cell* bi_atom(Cell* args) { return truth(is_atom_value(args->car_tag)); }
Half direct_atom(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(is_atom_value(x.tag)); });
}
Cell* bi_symbolp(Cell* args) { return truth(args->car_tag == TAG_SYMBOL); }
Cell* bi_numberp(Cell* args) { return truth(is_number(args)); }
Cell* bi_stringp(Cell* args) { return truth(args->car_tag == TAG_STRING); }
Half direct_listp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(x.tag == TAG_CELL); });
}
Half direct_symbolp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(x.tag == TAG_SYMBOL); });
}
Half direct_numberp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(x.tag == TAG_INT || x.tag == TAG_FLOAT); });
}
Half direct_stringp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(x.tag == TAG_STRING); });
}
Cell* bi_arrayp(Cell* args) { return truth(args->car_tag == TAG_ARRAY); }
Cell* bi_objectp(Cell* args) {
    if (args->car_tag != TAG_SYMBOL) return &nil_cell;
    std::uint8_t k = car_sym(args)->kind;
    return truth(k == CLASS || k == INSTANCE);
}

namespace {

// The last cell of a list.
Cell* last_cell(Cell* x) {
    while (x->cdr_tag == TAG_CELL) {
        x = cdr_cell(x);
        check_interrupt();
    }
    return x;
}

// The number of cells of a list (0 for an atom).
double list_length(Half list) {
    double n = 0;
    if (list.tag == TAG_CELL) {
        for (Cell* x = cell_of(list.word);; x = cdr_cell(x)) {
            check_interrupt();
            n++;
            if (x->cdr_tag != TAG_CELL) break;
        }
    }
    return n;
}

}  // namespace

Cell* bi_last(Cell* args) {
    if (args->car_tag != TAG_CELL) return &nil_cell;
    return carry_list(last_cell(car_cell(args)));
}

Half direct_last(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_CELL) return Half{NIL(), TAG_SYMBOL};
        return Half{word_of(last_cell(cell_of(x.word))), TAG_CELL};
    });
}

Cell* bi_length(Cell* args) { return make_float(list_length(half_of(args))); }

Half direct_length(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return float_half(list_length(x)); });
}

namespace {

// The first cell from x on whose element equals the item's, or null.
Cell* find_member(const Cell* item, Cell* x) {
    for (;;) {
        if (values_equal(item, x)) return x;
        if (x->cdr_tag != TAG_CELL) return nullptr;
        x = cdr_cell(x);
        check_interrupt();
    }
}

// The first pair from x on whose car equals the key's element, or null; the
// search ends at an element that is not a pair.
Cell* find_pair(Cell* x, const Cell* key) {
    for (;;) {
        if (x->car_tag != TAG_CELL) return nullptr;
        if (values_equal(car_cell(x), key)) return car_cell(x);
        if (x->cdr_tag != TAG_CELL) return nullptr;
        x = cdr_cell(x);
        check_interrupt();
    }
}

}  // namespace

Cell* bi_member(Cell* args) {
    Cell* list = next_arg(args);
    if (list->car_tag != TAG_CELL) return &nil_cell;
    Cell* first = car_cell(list);
    Cell* x = find_member(args, first);
    if (!x) return &nil_cell;
    if (x == first) return list;
    Protect keep(args);
    return carry_list(x);
}

Half direct_member(Cell* cell, Cell* form) {
    return direct_two<true>(cell, form, [](Half item, Half list) {
        if (list.tag != TAG_CELL) return Half{NIL(), TAG_SYMBOL};
        Cell item_cell = outside_cell(item);
        Cell* x = find_member(&item_cell, cell_of(list.word));
        return x ? Half{word_of(x), TAG_CELL} : Half{NIL(), TAG_SYMBOL};
    });
}

Cell* copy_structure(Cell* arg) {
    if (arg->car_tag != TAG_CELL) return carry(arg->car_tag, arg->car);
    // The function calls itself for sublists and loops along the cdrs, so the stack grows with
    // nesting, not with length.
    check_stack();
    Protect keep(arg);
    Cell* first = new_cell();
    Protect keep_first(first);
    Cell* q = first;
    Cell* c = car_cell(arg);
    for (;;) {
        if (c->car_tag == TAG_CELL) {
            // Passes c itself, whose car half holds the sublist to copy.
            Cell* sub = copy_structure(c);
            copy_car(q, sub);
        } else {
            copy_car(q, c);
        }
        if (c->cdr_tag != TAG_CELL) break;
        Cell* next = new_cell();
        // Linked at once, so the guard on first covers the new cell when a later step collects.
        set_cdr_cell(q, next);
        q = next;
        c = cdr_cell(c);
        check_interrupt();
    }
    // Copies the end of the last cell, which keeps a dotted tail.
    set_cdr(q, c->cdr_tag, c->cdr);
    return carry_list(first);
}

Cell* bi_copy(Cell* args) { return is_args_none(args) ? &nil_cell : copy_structure(args); }

namespace {

// A fresh list of the elements of the list from c on, last first; the
// caller roots the list.
Cell* reversed_copy(Cell* c) {
    // The copy made so far is guarded only when taking a cell may collect.
    ProtectSlot keep_built(&nil_cell);
    Cell* built = nullptr;
    for (;; c = cdr_cell(c)) {
        check_interrupt();
        Cell* link = take_free_cell();
        if (!link) {
            if (built) keep_built.set(built);
            link = new_cell_slow();
        }
        if (built) {
            init_cdr(link, TAG_CELL, word_of(built));
        } else {
            set_cdr_nil(link);
        }
        init_copy_car(link, c);
        built = link;
        if (c->cdr_tag != TAG_CELL) break;
    }
    return built;
}

}  // namespace

Cell* bi_reverse(Cell* args) {
    if (!exactly_one(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (args->car_tag != TAG_CELL) return carry(args->car_tag, args->car);
    Protect keep(args);
    Cell* built = reversed_copy(car_cell(args));
    return carry_list(built);
}

Half direct_reverse(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_CELL) return x;
        KeepValue keep(x);
        return Half{word_of(reversed_copy(cell_of(x.word))), TAG_CELL};
    });
}

namespace {

// Gives the last cell of `list` the second argument (nil when missing) as
// its cdr: how append ends its copy and nconc joins in place.
void join_second(Cell* list, Cell* args) {
    Cell* x = car_cell(list);
    while (x->cdr_tag == TAG_CELL) {
        x = cdr_cell(x);
        check_interrupt();
    }
    Cell* b = next_arg(args);
    if (has_second(args)) {
        // The second list is attached itself, not copied, so later changes to it show in the
        // joined list.
        set_cdr(x, b->car_tag, b->car);
    } else {
        set_cdr_nil(x);
    }
}

// append and nconc of a first argument that is not a list: nil gives the
// second argument unchanged, anything else nil.
Cell* join_onto_atom(Cell* args) {
    if (car_is_nil(args) && has_second(args)) return cdr_cell(args);
    return &nil_cell;
}

}  // namespace

Cell* bi_append(Cell* args) {
    if (args->car_tag != TAG_CELL) return join_onto_atom(args);
    Protect keep(args);
    // Sublists of the first argument are copied too. Nothing after this allocates, so the copy
    // needs no guard.
    Cell* result = copy_structure(args);
    join_second(result, args);
    return result;
}

Cell* bi_nconc(Cell* args) {
    if (args->car_tag != TAG_CELL) return join_onto_atom(args);
    // Works on the first argument's own cells, so other holders of that list see it grow. Joining
    // a list to itself makes it circular.
    join_second(args, args);
    return args;
}

Cell* bi_assoc(Cell* args) {
    Cell* key = next_arg(args);
    if (args->car_tag != TAG_CELL) return &nil_cell;
    Cell* pair = find_pair(car_cell(args), key);
    if (!pair) return &nil_cell;
    Protect keep(args);
    return carry_list(pair);
}

Half direct_assoc(Cell* cell, Cell* form) {
    return direct_two<true>(cell, form, [](Half alist, Half key) {
        if (alist.tag != TAG_CELL) return Half{NIL(), TAG_SYMBOL};
        Cell key_cell = outside_cell(key);
        Cell* pair = find_pair(cell_of(alist.word), &key_cell);
        return pair ? Half{word_of(pair), TAG_CELL} : Half{NIL(), TAG_SYMBOL};
    });
}

Cell* bi_pair(Cell* args) {
    Cell* values = next_arg(args);
    if (args->car_tag != TAG_CELL || values->car_tag != TAG_CELL) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    ListBuilder pairs;
    Cell* k = car_cell(args);
    Cell* v = car_cell(values);
    for (;;) {
        Cell* pair;
        Cell* link;
        new_cell_pair(&pair, &link);
        init_copy_car(pair, k);
        init_cdr(pair, v->car_tag, v->car);
        init_car(link, TAG_CELL, word_of(pair));
        pairs.link_cell(link);
        if (k->cdr_tag != TAG_CELL || v->cdr_tag != TAG_CELL) break;
        k = cdr_cell(k);
        check_interrupt();
        v = cdr_cell(v);
    }
    return pairs.finish();
}

Cell* bi_rplaca(Cell* args) {
    if (args->car_tag != TAG_CELL || !has_second(args)) raise_error(ERROR_ARGUMENT_COUNT);
    // Overwrites the list's first cell in place, so the change shows wherever that cell is shared.
    copy_car(car_cell(args), cdr_cell(args));
    return args;
}

Cell* bi_rplacd(Cell* args) {
    if (args->car_tag != TAG_CELL || !has_second(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* v = cdr_cell(args);
    // Cuts off the old rest of the list and puts the second argument, list or atom, in its place.
    set_cdr(car_cell(args), v->car_tag, v->car);
    return args;
}

// The value of both is their first argument, the changed cell.
Half direct_rplaca(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) {
        if (x.tag != TAG_CELL) raise_error(ERROR_ARGUMENT_COUNT);
        // The checks and the effect are those of bi_rplaca, but no argument list or result cell is
        // handled here.
        set_car(cell_of(x.word), y.tag, y.word);
        return x;
    });
}

Half direct_rplacd(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) {
        if (x.tag != TAG_CELL) raise_error(ERROR_ARGUMENT_COUNT);
        set_cdr(cell_of(x.word), y.tag, y.word);
        return x;
    });
}

Cell* bi_delete(Cell* args) {
    if (!has_second(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* list = cdr_cell(args);
    if (list->car_tag != TAG_CELL) return list;
    // Builds a new list and leaves the old one whole: deleting 1 from (1 2 1) gives (2). Elements
    // inside sublists are not looked at.
    return rebuild(args, list, [args](Cell* c) -> Cell* { return values_equal(c, args) ? nullptr : c; });
}

Cell* bi_subst(Cell* args) {
    if (!has_second(args) || !has_second(cdr_cell(args))) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* old = cdr_cell(args);
    Cell* list = cdr_cell(old);
    if (list->car_tag != TAG_CELL) return args;
    // The arguments are the new value, the old one and the list. Only top-level elements are
    // compared: x for a in ((a) a) gives ((a) x).
    return rebuild(args, list, [args, old](Cell* c) -> Cell* { return values_equal(c, old) ? args : c; });
}

}  // namespace velk
