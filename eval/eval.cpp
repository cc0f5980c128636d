#include "eval/eval.h"

#include "core/args.h"
#include "core/interrupt.h"
#include "core/strings.h"
#include "core/symbols.h"

namespace velk {

namespace {

// A protect-stack entry whose cell can be replaced in place.
class ProtectSlot {
public:
    explicit ProtectSlot(Cell* c) : index_(protect_depth()) { protect(c); }
    ~ProtectSlot() { unprotect(); }
    void set(Cell* c);
    ProtectSlot(const ProtectSlot&) = delete;
    ProtectSlot& operator=(const ProtectSlot&) = delete;

private:
    int index_;
};

void ProtectSlot::set(Cell* c) {
    // Pops and pushes back down to this slot's depth; entries above it belong
    // to nobody once control is back in this frame.
    set_protect_depth(index_);
    protect(c);
}

// The cells of a lambda expression (lambda P B ...): the cell carrying P,
// whose cdr reaches the body, and the cell carrying B (null without one).
struct LambdaParts {
    Cell* params_cell;
    Cell* body_cell;
};

LambdaParts lambda_parts(Cell* definition) {
    LambdaParts parts{nullptr, nullptr};
    if (definition->cdr_tag != TAG_CELL) return parts;
    parts.params_cell = cdr_cell(definition);
    if (parts.params_cell->cdr_tag == TAG_CELL) parts.body_cell = cdr_cell(parts.params_cell);
    return parts;
}

Cell* eval_body(const LambdaParts& parts) {
    if (!parts.body_cell) return &nil_cell;
    Protect keep(parts.params_cell);
    return eval(parts.body_cell);
}

// Binds the parameters of P to the values in V one after the other; answers
// how many bindings were pushed.
int bind_parameters(Cell* params_cell, Cell* values) {
    int bound = 0;
    Cell* v = values;
    if (params_cell && params_cell->car_tag == TAG_CELL) {
        for (Cell* p = car_cell(params_cell);; p = cdr_cell(p)) {
            if (p->car_tag != TAG_SYMBOL) raise_error(4);
            if (is_args_none(v)) raise_error(1);
            Symbol* s = car_sym(p);
            push_binding(s->value_tag, s->value, s);
            s->value_tag = v->car_tag;
            s->value = v->car;
            bound++;
            v = next_arg(v);
            if (p->cdr_tag != TAG_CELL) break;
        }
    }
    if (!is_args_none(v)) raise_error(1);
    return bound;
}

Cell* apply_lambda(Cell* cell, Cell* form, int mode) {
    current_form = cell;
    Cell* definition = car_cell(form);
    LambdaParts parts = lambda_parts(definition);
    int bound;
    if (mode == MACRO) {
        Cell* params = parts.params_cell && parts.params_cell->car_tag == TAG_CELL ? car_cell(parts.params_cell) : nullptr;
        if (!params || params->cdr_tag == TAG_CELL) raise_error(1);
        if (params->car_tag != TAG_SYMBOL) raise_error(4);
        // The parameter receives the call with the macro's name replaced by
        // its definition: the definition followed by the unevaluated forms.
        Symbol* s = car_sym(params);
        {
            Protect keep(form);
            push_binding(s->value_tag, s->value, s);
        }
        s->value_tag = TAG_CELL;
        s->value = word_of(form);
        Cell* expansion = eval_body(parts);
        pop_binding();
        return eval(expansion);
    }
    Cell* values;
    if (mode == FEXPR) {
        Protect keep(form);
        values = new_cell();
        if (form->cdr_tag == TAG_CELL) {
            set_car(values, TAG_CELL, form->cdr);
        } else {
            set_car(values, TAG_SYMBOL, NIL());
        }
    } else {
        values = eval_args(form);
    }
    {
        Protect keep_form(form);
        Protect keep_values(values);
        bound = bind_parameters(parts.params_cell, values);
    }
    Cell* result = eval_body(parts);
    for (int i = 0; i < bound; i++) pop_binding();
    return result;
}

Cell* eval_form(Cell* cell) {
    check_stack();
    check_interrupt();
    Protect keep_cell(cell);
    Cell* form = car_cell(cell);
    ProtectSlot keep_form(form);
    int mode = EXPR;
    for (;;) {
        if (form->car_tag == TAG_SYMBOL) {
            Symbol* s = car_sym(form);
            switch (s->kind) {
            case SUBR: {
                Cell* args = eval_args(form);
                current_form = cell;
                return routine_of(s)(args);
            }
            case FSUBR:
                current_form = cell;
                return routine_of(s)(form->cdr_tag == TAG_CELL ? cdr_cell(form) : nil_record_as_cell());
            case EXPR:
            case FEXPR:
            case MACRO: {
                // The rewrite shares the argument cells of the form.
                std::uint8_t rest_tag = form->cdr_tag;
                Word rest = form->cdr;
                Cell* rewritten = new_cell();
                set_car(rewritten, s->function_tag, s->function);
                set_cdr(rewritten, rest_tag, rest);
                mode = s->kind;
                form = rewritten;
                keep_form.set(form);
                continue;
            }
            case CLASS:
            case INSTANCE:
                return send_message(cell, form, s);
            default:
                current_form = cell;
                raise_error(11);
            }
        }
        if (form->car_tag == TAG_CELL) {
            Cell* head = car_cell(form);
            if (head->car_tag == TAG_SYMBOL && car_sym(head) == &sym_lambda) return apply_lambda(cell, form, mode);
        }
        return &nil_cell;
    }
}

}  // namespace

Cell* eval(Cell* cell) {
    switch (cell->car_tag) {
    case TAG_INT:
    case TAG_STRING:
    case TAG_FLOAT:
        return cell;
    case TAG_SYMBOL: {
        // The value is reachable through the symbol while the cell is made.
        Symbol* s = car_sym(cell);
        Cell* r = new_cell();
        set_car(r, s->value_tag, s->value);
        return r;
    }
    case TAG_CELL:
        return eval_form(cell);
    default:
        current_form = cell;
        raise_error(11);
    }
}

Cell* eval_args(Cell* form) {
    if (form->cdr_tag != TAG_CELL) return nil_record_as_cell();
    Protect keep_form(form);
    Cell* head = new_cell();
    Protect keep_head(head);
    Cell* tail = head;
    for (Cell* c = cdr_cell(form);; c = cdr_cell(c)) {
        Cell* value;
        {
            Protect keep_c(c);
            value = eval(c);
        }
        Cell* link;
        {
            Protect keep_value(value);
            link = new_cell();
        }
        copy_car(link, value);
        set_cdr_cell(tail, link);
        tail = link;
        if (c->cdr_tag != TAG_CELL) break;
    }
    return cdr_cell(head);
}

void push_binding(std::uint8_t tag, Word word, Symbol* s) {
    Cell* entry;
    Cell* link;
    new_cell_pair(&entry, &link);
    set_car_sym(entry, s);
    set_cdr(entry, tag, word);
    set_car_cell(link, entry);
    set_cdr(link, binding_stack.tag, binding_stack.word);
    binding_stack = {TAG_CELL, word_of(link)};
}

void pop_binding() {
    Cell* link = cell_of(binding_stack.word);
    Cell* entry = car_cell(link);
    Symbol* s = car_sym(entry);
    s->value_tag = entry->cdr_tag;
    s->value = entry->cdr;
    binding_stack = {link->cdr_tag, link->cdr};
}

namespace {

// Equal words, strings by content, floats by value; nothing else.
bool atoms_equal(std::uint8_t tag, Word a, Word b) {
    if (a == b) return true;
    if (tag == TAG_STRING) return string_equal(cell_of(a), cell_of(b));
    if (tag == TAG_FLOAT) return box_double(cell_of(a)) == box_double(cell_of(b));
    return false;
}

}  // namespace

bool values_eq(const Cell* a, const Cell* b) {
    if (a->car_tag != b->car_tag) return false;
    return atoms_equal(a->car_tag, a->car, b->car);
}

bool values_equal(const Cell* a, const Cell* b) {
    if (a->car_tag != b->car_tag) return false;
    if (a->car == b->car) return true;
    if (a->car_tag != TAG_CELL) return atoms_equal(a->car_tag, a->car, b->car);
    check_stack();
    const Cell* x = car_cell(a);
    const Cell* y = car_cell(b);
    for (;;) {
        if (!values_equal(x, y)) return false;
        if (x->cdr_tag != y->cdr_tag) return false;
        if (x->cdr_tag != TAG_CELL) return atoms_equal(x->cdr_tag, x->cdr, y->cdr);
        x = cdr_cell(x);
        y = cdr_cell(y);
        if (x == y) return true;
        check_interrupt();
    }
}

Cell* bi_eval(Cell* args) {
    Protect keep(args);
    return eval(args);
}

Cell* bi_apply(Cell* args) {
    if (is_args_none(args)) raise_error(1);
    if (args->car_tag == TAG_INT || args->car_tag == TAG_STRING) raise_error(2);
    Cell* list = next_arg(args);
    if (has_second(args)) {
        set_cdr(args, list->car_tag, list->car);
    } else {
        set_cdr_nil(args);
    }
    Protect keep(args);
    Cell* form = carry_list(args);
    return eval(form);
}

Cell* bi_evlis(Cell* args) {
    if (!exactly_one(args)) raise_error(1);
    if (args->car_tag != TAG_CELL) return &nil_cell;
    Protect keep(args);
    Cell* head = new_cell();
    Protect keep_head(head);
    Cell* tail = head;
    for (Cell* c = car_cell(args);; c = cdr_cell(c)) {
        Cell* value;
        {
            Protect keep_c(c);
            value = eval(c);
        }
        Cell* link;
        {
            Protect keep_value(value);
            link = new_cell();
        }
        copy_car(link, value);
        set_cdr_cell(tail, link);
        tail = link;
        if (c->cdr_tag != TAG_CELL) break;
    }
    head->car_tag = TAG_CELL;
    head->car = head->cdr;
    return head;
}

namespace {

enum class MapKind { each, collect, splice };

Cell* map_over(Cell* args, MapKind kind) {
    if (!exactly_two(args)) raise_error(1);
    Cell* list_arg = cdr_cell(args);
    if (list_arg->car_tag != TAG_CELL) raise_error(2);
    Protect keep(args);
    Cell* head = new_cell();
    set_car(head, TAG_SYMBOL, NIL());
    Protect keep_head(head);
    Cell* tail = head;
    for (Cell* x = car_cell(list_arg);; x = cdr_cell(x)) {
        Cell* call;
        Cell* arg;
        Cell* carrier;
        {
            Protect keep_x(x);
            new_cell_triple(&call, &arg, &carrier);
        }
        copy_car(call, args);
        set_cdr_cell(call, arg);
        copy_car(arg, x);
        set_car_cell(carrier, call);
        Cell* slot = nullptr;
        if (kind == MapKind::collect) {
            Protect keep_carrier(carrier);
            Protect keep_x(x);
            slot = new_cell();
            set_car(slot, TAG_SYMBOL, NIL());
            set_cdr_cell(tail, slot);
            tail = slot;
        }
        Cell* result;
        {
            Protect keep_x(x);
            result = eval(carrier);
        }
        if (kind == MapKind::collect) {
            copy_car(slot, result);
        } else if (kind == MapKind::splice) {
            if (result->car_tag == TAG_CELL) {
                set_cdr(tail, TAG_CELL, result->car);
                tail = car_cell(result);
                while (tail->cdr_tag == TAG_CELL) tail = cdr_cell(tail);
            } else if (!car_is_nil(result)) {
                raise_error(2);
            }
        }
        if (x->cdr_tag != TAG_CELL) break;
    }
    if (kind == MapKind::each) return &t_cell;
    head->car_tag = head->cdr_tag;
    head->car = head->cdr;
    return head;
}

}  // namespace

Cell* bi_mapc(Cell* args) { return map_over(args, MapKind::each); }
Cell* bi_mapcar(Cell* args) { return map_over(args, MapKind::collect); }
Cell* bi_mapcan(Cell* args) { return map_over(args, MapKind::splice); }

Cell* bi_eq(Cell* args) {
    if (!exactly_two(args)) raise_error(1);
    return truth(values_eq(args, cdr_cell(args)));
}

Cell* bi_equal(Cell* args) {
    if (!exactly_two(args)) raise_error(1);
    return truth(values_equal(args, cdr_cell(args)));
}

}  // namespace velk
