// The stack guard of the browser build (web/stack.cpp).
#pragma once

namespace velk::web {

// Sets the guard and, where the engine can run on fresh stacks, the mark at
// which an evaluation moves to the next one.
void init_web_stack_guard();

}  // namespace velk::web
