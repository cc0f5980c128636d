// The message send: classes and instances are symbols whose forms send the
// object a message, a method found along the chain of parents.
#pragma once

#include "core/value.h"

namespace velk {

// A tagged field of a symbol record, read and written as one half.
struct FieldRef {
    std::uint8_t& tag;
    Word& word;
};

// A class's method list: the instances' or its own.
FieldRef method_field(Symbol* s, bool instance_methods);
// The entry a cell of a method list carries, (selector function ...), when
// it is a list headed by a symbol; else null, so that it never matches.
Cell* selector_of(const Cell* c);
// The entry of the list (tag, list) for selector, or null.
Cell* find_in_list(std::uint8_t tag, Word list, Word selector);

// The send of the message in `form` (carried by `cell`) to object: the
// common shape in a lean frame, every other by the general send.
Half send_message(Cell* cell, Cell* form, Symbol* object);
// The direct entry of every class and instance: send_message to the head.
Half direct_send(Cell* cell, Cell* form);

}  // namespace velk
