#include "eval/object.h"

#include "builtins/lists.h"
#include "core/args.h"
#include "core/interrupt.h"
#include "eval/eval.h"

namespace velk {

namespace {

// A tagged field of a symbol record, read and written as one half.
struct FieldRef {
    std::uint8_t& tag;
    Word& word;
};

FieldRef method_field(Symbol* s, bool instance_methods) {
    if (instance_methods) return {s->instance_methods_tag, s->instance_methods};
    return {s->function_tag, s->function};
}

// The cell of a method list whose entry is (selector function ...), or null.
// Entries that are not lists, or whose head is not a symbol, never match.
Cell* selector_of(const Cell* c) {
    if (c->car_tag != TAG_CELL) return nullptr;
    Cell* entry = car_cell(c);
    return entry->car_tag == TAG_SYMBOL ? entry : nullptr;
}

Cell* find_in_list(std::uint8_t tag, Word list, Word selector) {
    if (tag != TAG_CELL) return nullptr;
    for (Cell* c = cell_of(list);; c = cdr_cell(c)) {
        Cell* entry = selector_of(c);
        if (entry && entry->car == selector) return entry;
        if (c->cdr_tag != TAG_CELL) return nullptr;
    }
}

// The method entry for selector along the chain of parents from `object`.
// A chain that loops (a class made its own ancestor) ends the search: the
// walker meets a second one, moving at half its speed, only after every
// record on the loop has been looked at.
Cell* find_method_on_any_chain(Symbol* object, bool instance_send, Word selector) {
    Symbol* slow = object;
    unsigned steps = 0;
    for (Symbol* s = object; s; s = s->parent) {
        FieldRef methods = method_field(s, instance_send);
        if (Cell* entry = find_in_list(methods.tag, methods.word, selector)) return entry;
        if (++steps % 2 == 0) slow = slow->parent;
        if (s->parent == slow) return nullptr;
    }
    return nullptr;
}

// The same search: chains of a few records, the usual ones, are walked
// without watching for a loop; a longer one is searched again from the
// start by the walk that watches.
inline Cell* find_method(Symbol* object, bool instance_send, Word selector) {
    constexpr int SHORT_CHAIN = 8;
    Symbol* s = object;
    for (int depth = 0; depth < SHORT_CHAIN; depth++) {
        FieldRef methods = method_field(s, instance_send);
        if (Cell* entry = find_in_list(methods.tag, methods.word, selector)) return entry;
        s = s->parent;
        if (!s) return nullptr;
    }
    return find_method_on_any_chain(object, instance_send, selector);
}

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
    if (!exactly_two(args)) raise_error(1);
    if (!is_symbol(args) || car_sym(args)->kind != CLASS) raise_error(2);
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

// The first cell of a variable list; the nil record for anything else.
Cell* variable_list(std::uint8_t tag, Word word) { return tag == TAG_CELL ? cell_of(word) : nil_record_as_cell(); }

// The symbol of a variable entry (v . x) carried by c, or null.
Symbol* variable_of(const Cell* c) {
    if (c->car_tag != TAG_CELL || car_cell(c)->car_tag != TAG_SYMBOL) return nullptr;
    return car_sym(car_cell(c));
}

// Binds each variable of the list to the value in its entry; false at a
// malformed entry. `bound` counts the bindings made.
[[gnu::always_inline]] inline bool bind_variables(Cell* list, int& bound) {
    if (is_args_none(list)) return true;
    for (Cell* c = list;; c = cdr_cell(c)) {
        Symbol* v = variable_of(c);
        if (!v) return false;
        push_value_binding(v);
        Cell* entry = car_cell(c);
        v->value_tag = entry->cdr_tag;
        v->value = entry->cdr;
        bound++;
        if (c->cdr_tag != TAG_CELL) return true;
    }
}

// Stores the current values of the first `count` variables of the list into
// their entries. The walk checks the shape again: the method may have
// changed the list.
[[gnu::always_inline]] inline void write_back(Cell* list, int count) {
    if (is_args_none(list)) return;
    for (Cell* c = list; count > 0; c = cdr_cell(c)) {
        Symbol* v = variable_of(c);
        if (!v) return;
        set_cdr(car_cell(c), v->value_tag, v->value);
        count--;
        if (c->cdr_tag != TAG_CELL) return;
    }
}

// self and super are constants: only a send gives them values, and only its
// normal return takes them back (an error or a throw leaves them, as it
// leaves every binding). Their former values wait here rather than on the
// binding stack; one that is not a symbol is rooted while it waits.
class SelfAndSuper {
public:
    explicit SelfAndSuper(Symbol* object)
        : self_{sym_self.value, sym_self.value_tag}, super_{sym_super.value, sym_super.value_tag},
          rooted_(self_.tag > TAG_SYMBOL || super_.tag > TAG_SYMBOL) {
        if (rooted_) {
            value_stack.push(self_);
            value_stack.push(super_);
        }
        sym_self.value_tag = TAG_SYMBOL;
        sym_self.value = word_of(object);
        sym_super.value_tag = TAG_SYMBOL;
        sym_super.value = word_of(object->parent ? object->parent : &sym_nil);
    }
    ~SelfAndSuper() {
        if (rooted_) value_stack.top -= 2;
    }
    void restore() {
        sym_self.value_tag = static_cast<std::uint8_t>(self_.tag);
        sym_self.value = self_.word;
        sym_super.value_tag = static_cast<std::uint8_t>(super_.tag);
        sym_super.value = super_.word;
    }
    SelfAndSuper(const SelfAndSuper&) = delete;
    SelfAndSuper& operator=(const SelfAndSuper&) = delete;

private:
    Half self_;
    Half super_;
    bool rooted_;
};

// Where current_form goes when a method returns while it still names the
// call: a later error report may print it. One pair outside the store
// does, since current_form only ever names the latest.
Cell returned_call{0, 0, MARK_ARG_ARENA, 0, 0};
Cell returned_carrier{TAG_CELL, TAG_INT, MARK_ARG_ARENA, 0, 0};

// A method's call as error reports see it: current_form may name its
// carrier while the method runs. Only current_form can point there, so it
// leaves the carrier before the call's storage is used again: for a copy
// when the method returns (returned()), for the send when an exit unwinds
// through (the top level resets it anyway).
class CallInReports {
public:
    CallInReports(Cell* send, Cell* carrier, const Cell* call) : send_(send), carrier_(carrier), call_(call) {}
    void returned() {
        if (current_form != carrier_) return;
        returned_call = *call_;
        returned_carrier.car = word_of(&returned_call);
        current_form = &returned_carrier;
    }
    ~CallInReports() {
        if (current_form == carrier_) current_form = send_;
    }
    CallInReports(const CallInReports&) = delete;
    CallInReports& operator=(const CallInReports&) = delete;

private:
    Cell* send_;
    Cell* carrier_;
    const Cell* call_;
};

// The call (function . argument forms) of a lambda method that takes
// arguments, carried by the second cell, made in the sender's frame: the
// definition is guarded by the application and the argument forms belong
// to the send, so no cell of the store is needed.
struct FrameCall {
    FrameCall(Cell* send, Word function, std::uint8_t args_tag, Word args)
        : call{TAG_CELL, args_tag, MARK_ARG_ARENA, function, args},
          carrier{TAG_CELL, TAG_INT, MARK_ARG_ARENA, word_of(&call), 0},
          reports(send, &carrier, &call) {}
    Cell call;
    Cell carrier;
    CallInReports reports;
};

// The call of a method that binds nothing lives in one pair outside the
// store instead. A send rewrites the pair only as it points current_form at
// it, with nothing that could read current_form in between, so whenever
// current_form names this pair, the pair holds the call of the send that
// pointed it there.
Cell body_call{TAG_CELL, 0, MARK_ARG_ARENA, 0, 0};
Cell body_carrier{TAG_CELL, TAG_INT, MARK_ARG_ARENA, 0, 0};

struct BodyCall {
    BodyCall(Cell* send, Word function, std::uint8_t args_tag, Word args) : reports(send, &body_carrier, &body_call) {
        body_call.cdr_tag = args_tag;
        body_call.car = function;
        body_call.cdr = args;
        body_carrier.car = word_of(&body_call);
        current_form = &body_carrier;
    }
    CallInReports reports;
};

// Applies the lambda expression `definition` of a method (guarded by the
// send) to the argument forms after the selector. A definition without
// parameters sent no arguments binds nothing: its body is all there is to
// it.
Half call_method(Cell* send, Cell* definition, const Cell* selector_cell) {
    std::uint8_t args_tag = selector_cell ? selector_cell->cdr_tag : std::uint8_t{TAG_INT};
    Word args = selector_cell ? selector_cell->cdr : 0;
    if (args_tag != TAG_CELL && definition->cdr_tag == TAG_CELL) {
        const Cell* params_cell = cdr_cell(definition);
        if (params_cell->car_tag != TAG_CELL) {
            BodyCall call(send, word_of(definition), args_tag, args);
            Half result = params_cell->cdr_tag == TAG_CELL ? eval_value(cdr_cell(params_cell)) : nil_result<Half>();
            if (is_thrown(result)) [[unlikely]]
                return result;
            call.reports.returned();
            return result;
        }
    }
    current_form = send;
    FrameCall call(send, word_of(definition), args_tag, args);
    Half result = apply_lambda_general(&call.carrier, definition, &call.call);
    if (is_thrown(result)) [[unlikely]]
        return result;
    call.reports.returned();
    return result;
}

// A send's guards, pushed with one bound check: its two variable lists and,
// once found, the definition of its method.
class SendGuard {
public:
    SendGuard(Cell* own_list, Cell* shared_list) {
        int top = protect_top;
        if (top >= PROTECT_LIMIT - 2) protect_overflow();
        protect_stack[top] = own_list;
        protect_stack[top + 1] = shared_list;
        protect_stack[top + 2] = nil_record_as_cell();
        protect_top = top + 3;
    }
    ~SendGuard() { protect_top -= 3; }
    // Guards nest in strict order, so the definition's slot is the newest
    // entry whenever the send itself runs.
    void keep_definition(Cell* definition) { protect_stack[protect_top - 1] = definition; }
    SendGuard(const SendGuard&) = delete;
    SendGuard& operator=(const SendGuard&) = delete;
};

// A selector written 'name: its symbol into *symbol, as quote would answer
// it, without the call.
inline bool quoted_symbol(const Cell* selector_cell, Word* symbol) {
    if (selector_cell->car_tag != TAG_CELL) return false;
    const Cell* form = car_cell(selector_cell);
    if (form->car_tag != TAG_SYMBOL || car_sym(form) != &sym_quote || form->cdr_tag != TAG_CELL) return false;
    const Cell* quoted = cdr_cell(form);
    if (quoted->car_tag != TAG_SYMBOL) return false;
    *symbol = quoted->car;
    return true;
}

// The common send, once its method is known: the frame of the general send
// (variables bound, self and super set, the write-back and the restoring),
// with fewer tests. `Shared` says whether there is a second variable list
// (an instance's class with class variables).
template <bool Shared>
Half run_common_send(Cell* cell, Symbol* object, Cell* own_list, Cell* shared_list, Cell* definition,
                     const Cell* selector_cell) {
    check_interrupt();
    SendGuard guard(own_list, shared_list);
    guard.keep_definition(definition);
    Word self_before = sym_self.value;
    Word super_before = sym_super.value;
    sym_self.value = word_of(object);
    sym_super.value = word_of(object->parent ? object->parent : &sym_nil);
    int own_bound = 0;
    int shared_bound = 0;
    Half result = nil_result<Half>();
    if (bind_variables(own_list, own_bound) && (!Shared || bind_variables(shared_list, shared_bound))) {
        result = call_method(cell, definition, selector_cell);
        // A throw leaves the variables and self and super as they are.
        if (is_thrown(result)) [[unlikely]]
            return result;
        write_back(own_list, own_bound);
        if (Shared) write_back(shared_list, shared_bound);
    }
    pop_bindings(own_bound + shared_bound);
    // The method may have left self and super holding anything (a throw
    // caught inside it skips a send's or a lambda's restoring).
    sym_self.value_tag = TAG_SYMBOL;
    sym_self.value = self_before;
    sym_super.value_tag = TAG_SYMBOL;
    sym_super.value = super_before;
    return result;
}

// A class or an instance at the head of a form is sent the message straight
// from eval's dispatch; a definition of the symbol takes this entry away.
//
// The common send is done here with fewer tests: a quoted selector, a
// lambda method, self and super holding symbols. Its effects come in the
// order of the general send's; the method is looked up before any of them
// (with a quoted selector nothing can change it in between), so every other
// shape, and a method not found, goes the general way untouched.
Half direct_send(Cell* cell, Cell* form) {
    Symbol* object = car_sym(form);
    if (form->cdr_tag != TAG_CELL || sym_self.value_tag != TAG_SYMBOL || sym_super.value_tag != TAG_SYMBOL)
        return send_message(cell, form, object);
    Cell* selector_cell = cdr_cell(form);
    Word selector;
    if (!quoted_symbol(selector_cell, &selector)) return send_message(cell, form, object);
    bool instance_send = object->kind == INSTANCE;
    Cell* method = instance_send ? find_method(object, true, selector) : find_method(object, false, selector);
    if (!method || method->cdr_tag != TAG_CELL) return send_message(cell, form, object);
    Cell* function = cdr_cell(method);
    if (!is_lambda_expression(function->car_tag, function->car)) return send_message(cell, form, object);
    Cell* definition = car_cell(function);
    // An instance binds its own variables, then its class's; a class only
    // its own.
    Cell* own_list = instance_send ? variable_list(object->instance_vars_tag, object->instance_vars)
                                   : variable_list(object->class_vars_tag, object->class_vars);
    Symbol* cls = object->parent;
    if (instance_send && cls && cls->class_vars_tag == TAG_CELL)
        return run_common_send<true>(cell, object, own_list, cell_of(cls->class_vars), definition, selector_cell);
    return run_common_send<false>(cell, object, own_list, nil_record_as_cell(), definition, selector_cell);
}

}  // namespace

Cell* bi_class(Cell* args) {
    if (!exactly_two(args)) raise_error(1);
    if (!is_symbol(args)) raise_error(2);
    Symbol* s = car_sym(args);
    if (s->kind == SUBR || s->kind == FSUBR) raise_error(8);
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
    if (!exactly_two(args)) raise_error(1);
    Cell* name_arg = cdr_cell(args);
    if (!is_symbol(args) || !is_symbol(name_arg)) raise_error(2);
    Symbol* cls = car_sym(args);
    Symbol* name = car_sym(name_arg);
    if (cls->kind != CLASS || name->kind == SUBR || name->kind == FSUBR) raise_error(8);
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

// The variables live in their symbols while the method runs and go back
// into the object's lists only when it returns; an error or a throw leaves
// the lists as they were and the bindings to whoever unwinds the stack.
Half send_message(Cell* cell, Cell* form, Symbol* object) {
    check_interrupt();
    bool instance_send = object->kind == INSTANCE;
    // An instance binds its own variables, then its class's; a class only
    // its own. The lists are held for the write-back even if the method
    // replaces the object's lists.
    Cell* own_list = instance_send ? variable_list(object->instance_vars_tag, object->instance_vars)
                                   : variable_list(object->class_vars_tag, object->class_vars);
    Cell* shared_list = instance_send && object->parent
                            ? variable_list(object->parent->class_vars_tag, object->parent->class_vars)
                            : nil_record_as_cell();
    SendGuard guard(own_list, shared_list);

    SelfAndSuper self_and_super(object);
    int own_bound = 0;
    int shared_bound = 0;
    if (!bind_variables(own_list, own_bound) || !bind_variables(shared_list, shared_bound)) {
        pop_bindings(own_bound + shared_bound);
        self_and_super.restore();
        return nil_result<Half>();
    }

    // The selector form is the second element; the argument forms follow it.
    Word selector = 0;
    Cell* selector_cell = form->cdr_tag == TAG_CELL ? cdr_cell(form) : nullptr;
    if (selector_cell) {
        if (!quoted_symbol(selector_cell, &selector)) {
            Half value = eval_value(selector_cell);
            if (is_thrown(value)) [[unlikely]]
                return value;
            if (value.tag == TAG_SYMBOL) selector = value.word;
        }
    }
    current_form = cell;
    Cell* method = find_method(object, instance_send, selector);
    if (!method) raise_error(instance_send ? 21 : 20);

    // The call is (function . argument forms), carried by a cell.
    std::uint8_t function_tag = TAG_SYMBOL;
    Word function = NIL();
    if (method->cdr_tag == TAG_CELL) {
        function_tag = cdr_cell(method)->car_tag;
        function = cdr_cell(method)->car;
    }
    Half result;
    if (is_lambda_expression(function_tag, function)) {
        guard.keep_definition(cell_of(function));
        result = call_method(cell, cell_of(function), selector_cell);
    } else {
        Cell* call;
        Cell* carrier;
        new_cell_pair(&call, &carrier);
        set_car(call, function_tag, function);
        if (selector_cell) set_cdr(call, selector_cell->cdr_tag, selector_cell->cdr);
        set_car_cell(carrier, call);
        Protect keep_carrier(carrier);
        result = eval_value(carrier);
    }
    if (is_thrown(result)) [[unlikely]]
        return result;

    write_back(own_list, own_bound);
    write_back(shared_list, shared_bound);
    pop_bindings(own_bound + shared_bound);
    self_and_super.restore();
    return result;
}

}  // namespace velk
