#include "eval/send.h"

#include "core/args.h"
#include "core/interrupt.h"
#include "eval/backtrace.h"
#include "eval/eval.h"
#include "eval/frame_call.h"

namespace velk {

Cell returned_call{0, 0, MARK_OUTSIDE_STORE, 0, 0};
Cell returned_carrier{TAG_CELL, TAG_INT, MARK_OUTSIDE_STORE, 0, 0};

FieldRef method_field(Symbol* s, bool instance_methods) {
    if (instance_methods) return {s->instance_methods_tag, s->instance_methods};
    return {s->function_tag, s->function};
}

Cell* selector_of(const Cell* c) {
    if (c->car_tag != TAG_CELL) return nullptr;
    Cell* entry = car_cell(c);
    return entry->car_tag == TAG_SYMBOL ? entry : nullptr;
}

Cell* find_in_list(std::uint8_t tag, Word list, Word selector) {
    if (tag != TAG_CELL) return nullptr;
    for (Cell* c = cell_of(list);; c = cdr_cell(c)) {
        // The word first: most entries differ there, and a word equal to a
        // symbol's under another tag matches nothing.
        if (c->car_tag == TAG_CELL) {
            Cell* entry = car_cell(c);
            if (entry->car == selector && entry->car_tag == TAG_SYMBOL) return entry;
        }
        if (c->cdr_tag != TAG_CELL) return nullptr;
    }
}

namespace {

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

// The frame of every send. It binds the object's variables (the own list,
// then the shared one) and self and super; finish() writes the variables
// back into their entries, undoes the bindings and gives self and super
// their former values. Only a normal return finishes: an error or a throw
// leaves the lists as they were, the bindings to whoever unwinds the stack,
// and self and super as the method left them.
//
// self and super are constants: only a send gives them values. Their former
// values wait here rather than on the binding stack; one that is not a
// symbol is rooted on the value stack while it waits. The two lists and,
// once found, the method's definition are guarded with one bound check.
// `Shared` says whether there may be a shared list: a frame without one
// skips its binding and write-back. `Plain` says that self and super are
// known to hold symbols, so only their words are kept and nothing is rooted.
template <bool Shared, bool Plain>
class SendFrame {
public:
    [[gnu::always_inline]] SendFrame(Symbol* object, Cell* own_list, Cell* shared_list,
                                     Cell* definition = nil_record_as_cell())
        : own_list_(own_list),
          shared_list_(shared_list),
          self_{sym_self.value, Plain ? std::uint8_t{TAG_SYMBOL} : sym_self.value_tag},
          super_{sym_super.value, Plain ? std::uint8_t{TAG_SYMBOL} : sym_super.value_tag},
          rooted_(!Plain && (self_.tag > TAG_SYMBOL || super_.tag > TAG_SYMBOL)) {
        int top = protect_top;
        if (top >= PROTECT_LIMIT - 2) protect_overflow();
        protect_stack[top] = own_list;
        protect_stack[top + 1] = shared_list;
        protect_stack[top + 2] = definition;
        protect_top = top + 3;
        if (rooted_) {
            value_stack.push(self_);
            value_stack.push(super_);
        }
        sym_self.value_tag = TAG_SYMBOL;
        sym_self.value = word_of(object);
        sym_super.value_tag = TAG_SYMBOL;
        sym_super.value = word_of(object->parent ? object->parent : &sym_nil);
        bound_ = bind_variables(own_list, own_bound_) && (!Shared || bind_variables(shared_list, shared_bound_));
    }
    ~SendFrame() {
        protect_top -= 3;
        if (rooted_) value_stack.next -= 2;
    }
    // False when an entry of either list is malformed: the send then calls
    // nothing and answers nil.
    bool bound() const { return bound_; }
    // Guards nest in strict order, so the definition's slot is the newest
    // entry whenever the send itself runs.
    void keep_definition(Cell* definition) { protect_stack[protect_top - 1] = definition; }
    [[gnu::always_inline]] void finish() {
        if (bound_) {
            write_back(own_list_, own_bound_);
            if (Shared) write_back(shared_list_, shared_bound_);
        }
        pop_bindings(own_bound_ + shared_bound_);
        // The method may have left self and super holding anything (a throw
        // caught inside it skips a send's or a lambda's restoring).
        sym_self.value_tag = Plain ? std::uint8_t{TAG_SYMBOL} : static_cast<std::uint8_t>(self_.tag);
        sym_self.value = self_.word;
        sym_super.value_tag = Plain ? std::uint8_t{TAG_SYMBOL} : static_cast<std::uint8_t>(super_.tag);
        sym_super.value = super_.word;
    }
    SendFrame(const SendFrame&) = delete;
    SendFrame& operator=(const SendFrame&) = delete;

private:
    Cell* own_list_;
    Cell* shared_list_;
    Half self_;
    Half super_;
    bool rooted_;
    bool bound_;
    int own_bound_ = 0;
    int shared_bound_ = 0;
};

// The variable lists of a send to object: an instance binds its own
// variables, then its class's; a class only its own. The lists are held
// for the write-back even if the method replaces the object's lists.
struct VariableLists {
    Cell* own;
    Cell* shared;
};
[[gnu::always_inline]] inline VariableLists variable_lists(Symbol* object) {
    if (object->kind != INSTANCE)
        return {variable_list(object->class_vars_tag, object->class_vars), nil_record_as_cell()};
    Symbol* cls = object->parent;
    return {variable_list(object->instance_vars_tag, object->instance_vars),
            cls ? variable_list(cls->class_vars_tag, cls->class_vars) : nil_record_as_cell()};
}

// The call of a method that evaluates nothing before its body lives in one
// pair outside the store instead. A send rewrites the pair only as it
// points current_form at it, with nothing that could read current_form in
// between, so whenever current_form names this pair, the pair holds the
// call of the send that pointed it there.
Cell body_call{TAG_CELL, 0, MARK_OUTSIDE_STORE, 0, 0};
Cell body_carrier{TAG_CELL, TAG_INT, MARK_OUTSIDE_STORE, 0, 0};

// What error reports see of the pair, as CallInReports has it for a call
// in a frame: the pair is fixed, so only the send is kept.
class BodyCall {
public:
    BodyCall(Cell* send, Word function, std::uint8_t args_tag, Word args) : send_(send) {
        body_call.cdr_tag = args_tag;
        body_call.car = function;
        body_call.cdr = args;
        body_carrier.car = word_of(&body_call);
        current_form = &body_carrier;
    }
    void returned() {
        if (current_form == &body_carrier) current_form = returned_copy(&body_call);
    }
    ~BodyCall() {
        if (current_form == &body_carrier) current_form = send_;
    }
    BodyCall(const BodyCall&) = delete;
    BodyCall& operator=(const BodyCall&) = delete;

private:
    Cell* send_;
};

// The parameter of a method of exactly one symbol parameter sent exactly
// one argument form that evaluates nothing else (a variable or a constant),
// else null: its value binds at once, nothing in between.
[[gnu::always_inline]] inline Symbol* plain_single_parameter(const Cell* params_cell, const Cell* only_form) {
    if (only_form->cdr_tag == TAG_CELL || !is_plain_form(only_form) || params_cell->car_tag != TAG_CELL) return nullptr;
    const Cell* p = car_cell(params_cell);
    return p->car_tag == TAG_SYMBOL && p->cdr_tag != TAG_CELL ? car_sym(p) : nullptr;
}

// The body of a method called in the pair: with `Binds`, after its one
// parameter is bound to the value of a plain argument form.
template <bool Binds>
[[gnu::always_inline]] inline Half call_in_pair(Cell* send, Cell* definition, const Cell* params_cell,
                                                std::uint8_t args_tag, Word args, Symbol* only) {
    // The handler runs once the call is gone, so it holds nothing.
    try {
        BodyCall call(send, word_of(definition), args_tag, args);
        if constexpr (Binds) {
            Half value = plain_value(cell_of(args));
            push_value_binding(only);
            only->value_tag = value.tag;
            only->value = value.word;
        }
        Half result = params_cell->cdr_tag == TAG_CELL ? eval_value(cdr_cell(params_cell)) : nil_result<Half>();
        // A throw leaves the parameter bound.
        if (is_thrown(result)) [[unlikely]]
            return result;
        if constexpr (Binds) pop_binding();
        call.returned();
        return result;
    } catch (const LispError&) {
        // The send guards the definition in its newest slot.
        record_guarded_frame(0);
        throw;
    }
}

// The most parameters a method binds in the pair.
constexpr int PAIR_PARAMETERS = 8;

// How many parameters a method binds in the pair: a list of symbol
// parameters sent as many argument forms, each of which evaluates nothing
// else; 0 for any other shape, which the general call takes, errors
// included.
int plain_parameter_count(const Cell* params_cell, const Cell* args) {
    if (params_cell->car_tag != TAG_CELL) return 0;
    const Cell* p = car_cell(params_cell);
    const Cell* a = args;
    for (int count = 1; count <= PAIR_PARAMETERS; count++) {
        if (p->car_tag != TAG_SYMBOL || !is_plain_form(a)) return 0;
        bool more_parameters = p->cdr_tag == TAG_CELL;
        if (more_parameters != (a->cdr_tag == TAG_CELL)) return 0;
        if (!more_parameters) return count;
        p = cdr_cell(p);
        a = cdr_cell(a);
    }
    return 0;
}

// The call in the pair of a method of `count` parameters, each sent a plain
// argument. The arguments are all read before the first binding, as a call
// reads them: one may name a parameter.
[[gnu::noinline]] Half call_several_in_pair(Cell* send, Cell* definition, const Cell* params_cell, Word args,
                                            int count) {
    // The handler runs once the call is gone, so it holds nothing.
    try {
        BodyCall call(send, word_of(definition), TAG_CELL, args);
        Half values[PAIR_PARAMETERS];
        const Cell* a = cell_of(args);
        for (int i = 0; i < count; i++, a = cdr_cell(a)) values[i] = plain_value(a);
        const Cell* p = car_cell(params_cell);
        for (int i = 0; i < count; i++, p = cdr_cell(p)) {
            Symbol* s = car_sym(p);
            push_value_binding(s);
            s->value_tag = values[i].tag;
            s->value = values[i].word;
        }
        Half result = params_cell->cdr_tag == TAG_CELL ? eval_value(cdr_cell(params_cell)) : nil_result<Half>();
        // A throw leaves the parameters bound.
        if (is_thrown(result)) [[unlikely]]
            return result;
        pop_bindings(count);
        call.returned();
        return result;
    } catch (const LispError&) {
        // The send guards the definition in its newest slot.
        record_guarded_frame(0);
        throw;
    }
}

// Every other call of a method: several plain arguments in the pair, the
// rest in this frame through apply_guarded_lambda. Apart from the send, so
// that the common calls keep a small frame.
[[gnu::noinline]] Half call_method_in_frame(Cell* send, Cell* definition, std::uint8_t args_tag, Word args) {
    if (args_tag == TAG_CELL && definition->cdr_tag == TAG_CELL) {
        const Cell* params_cell = cdr_cell(definition);
        if (int count = plain_parameter_count(params_cell, cell_of(args)))
            return call_several_in_pair(send, definition, params_cell, args, count);
    }
    current_form = send;
    // The definition is guarded by the send and the argument forms belong
    // to it, so the call needs no cell of the store.
    FrameCall call(send, TAG_CELL, word_of(definition), args_tag, args);
    Half result;
    try {
        result = apply_guarded_lambda(&call.carrier, definition, &call.call);
    } catch (LispError& error) {
        call.reports.unwound(error);
        throw;
    }
    if (is_thrown(result)) [[unlikely]]
        return result;
    call.reports.returned();
    return result;
}

// Applies the lambda expression `definition` of a method (guarded by the
// send) to the argument forms after the selector. A definition without
// parameters sent no arguments binds nothing: its body is all there is to
// it; one of one parameter sent one plain argument binds it in the pair, as
// apply_guarded_lambda would bind it.
[[gnu::always_inline]] inline Half call_method(Cell* send, Cell* definition, const Cell* selector_cell) {
    std::uint8_t args_tag = selector_cell ? selector_cell->cdr_tag : std::uint8_t{TAG_INT};
    Word args = selector_cell ? selector_cell->cdr : 0;
    if (definition->cdr_tag == TAG_CELL) {
        const Cell* params_cell = cdr_cell(definition);
        if (args_tag != TAG_CELL) {
            if (params_cell->car_tag != TAG_CELL)
                return call_in_pair<false>(send, definition, params_cell, args_tag, args, nullptr);
        } else if (Symbol* only = plain_single_parameter(params_cell, cell_of(args))) {
            return call_in_pair<true>(send, definition, params_cell, args_tag, args, only);
        }
    }
    return call_method_in_frame(send, definition, args_tag, args);
}

template <bool Shared>
[[gnu::always_inline]] inline Half common_send(Cell* cell, Symbol* object, VariableLists lists, Cell* definition,
                                               const Cell* selector_cell) {
    SendFrame<Shared, true> frame(object, lists.own, lists.shared, definition);
    Half result = frame.bound() ? call_method(cell, definition, selector_cell) : nil_result<Half>();
    // A throw leaves the variables and self and super as they are.
    if (is_thrown(result)) [[unlikely]]
        return result;
    frame.finish();
    return result;
}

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

// The variables live in their symbols while the method runs and go back
// into the object's lists only when it returns; an error or a throw leaves
// the lists as they were and the bindings to whoever unwinds the stack.
template <bool Shared, bool Plain>
Half send_in_frame(Cell* cell, Cell* form, Symbol* object, VariableLists lists) {
    bool instance_send = object->kind == INSTANCE;
    SendFrame<Shared, Plain> frame(object, lists.own, lists.shared);
    if (!frame.bound()) {
        frame.finish();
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
    if (!method) raise_error(instance_send ? ERROR_NO_INSTANCE_METHOD : ERROR_NO_CLASS_METHOD);

    // The call is (function . argument forms), carried by a cell.
    std::uint8_t function_tag = TAG_SYMBOL;
    Word function = NIL();
    if (method->cdr_tag == TAG_CELL) {
        function_tag = cdr_cell(method)->car_tag;
        function = cdr_cell(method)->car;
    }
    Half result;
    if (is_lambda_expression(function_tag, function)) {
        frame.keep_definition(cell_of(function));
        result = call_method(cell, cell_of(function), selector_cell);
    } else {
        Cell* call;
        Cell* carrier;
        new_cell_pair(&call, &carrier);
        init_car(call, function_tag, function);
        if (selector_cell) init_cdr(call, selector_cell->cdr_tag, selector_cell->cdr);
        init_car(carrier, TAG_CELL, word_of(call));
        Protect keep_carrier(carrier);
        result = eval_value(carrier);
    }
    if (is_thrown(result)) [[unlikely]]
        return result;

    frame.finish();
    return result;
}

// The frame's lean forms serve wherever they hold: no shared list, and self
// and super holding symbols.
Half general_send(Cell* cell, Cell* form, Symbol* object) {
    check_interrupt();
    VariableLists lists = variable_lists(object);
    if (sym_self.value_tag != TAG_SYMBOL || sym_super.value_tag != TAG_SYMBOL)
        return send_in_frame<true, false>(cell, form, object, lists);
    if (lists.shared != nil_record_as_cell()) return send_in_frame<true, true>(cell, form, object, lists);
    return send_in_frame<false, true>(cell, form, object, lists);
}

// The common send, a quoted selector naming a lambda method while self and
// super hold symbols, looks its method up before the frame is made (with a
// quoted selector nothing can change it in between) and skips the
// selector's evaluation; the frame is the general send's, so the effects
// are the same. Every other shape, and a method not found, goes the
// general way untouched.
[[gnu::always_inline]] inline Half send_to(Cell* cell, Cell* form, Symbol* object) {
    if (form->cdr_tag != TAG_CELL || sym_self.value_tag != TAG_SYMBOL || sym_super.value_tag != TAG_SYMBOL)
        return general_send(cell, form, object);
    Cell* selector_cell = cdr_cell(form);
    Word selector;
    if (!quoted_symbol(selector_cell, &selector)) return general_send(cell, form, object);
    bool instance_send = object->kind == INSTANCE;
    Cell* method = instance_send ? find_method(object, true, selector) : find_method(object, false, selector);
    if (!method || method->cdr_tag != TAG_CELL) return general_send(cell, form, object);
    Cell* function = cdr_cell(method);
    if (!is_lambda_expression(function->car_tag, function->car)) return general_send(cell, form, object);
    Cell* definition = car_cell(function);
    check_interrupt();
    VariableLists lists = variable_lists(object);
    if (lists.shared != nil_record_as_cell()) return common_send<true>(cell, object, lists, definition, selector_cell);
    return common_send<false>(cell, object, lists, definition, selector_cell);
}

}  // namespace

Half send_message(Cell* cell, Cell* form, Symbol* object) { return send_to(cell, form, object); }

// A class or an instance at the head of a form is sent the message straight
// from eval's dispatch; a definition of the symbol takes this entry away.
Half direct_send(Cell* cell, Cell* form) { return send_to(cell, form, car_sym(form)); }

}  // namespace velk
