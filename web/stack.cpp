// Deep evaluations in the browser. The engine runs the interpreter on a
// stack of its own, about 1 MiB in a worker, which a page cannot enlarge;
// a level of Lisp recursion may take up to 1 KiB of it. Where the engine
// can suspend WebAssembly, each WebAssembly.promising call runs on a new
// stack of that size, so a deep evaluation goes on on a fresh one every
// SEGMENT bytes of the stack of locals, and the depth is bounded by the
// stack of locals (the overflow report) as on the desktop.

#include <emscripten.h>
#include <emscripten/stack.h>

#include <cstdint>
#include <exception>

#include "core/error.h"

namespace velk {

char* fresh_stack_mark = nullptr;

namespace {

// The stack of locals that about 900 levels take, and those levels need
// most of an engine stack.
constexpr std::uintptr_t SEGMENT = 40u << 10;

struct Pending {
    void (*body)(void*);
    void* data;
    std::exception_ptr failure;
    bool finished;
};

// What it throws is kept, to be thrown again on the stack it came from: an
// exception cannot leave a promising call.
void fresh_entry(Pending* p) {
    if (!p) return;
    try {
        p->body(p->data);
        p->finished = true;
    } catch (...) {
        p->failure = std::current_exception();
    }
}

// clang-format off
EM_JS(int, fresh_stacks_supported, (), {
    return typeof WebAssembly.promising === 'function';
});

// The call returns once the entry has returned: it never suspends. A
// rejection (the engine's stack ran out even so) leaves the entry
// unfinished, which the caller reports.
EM_JS(void, call_on_fresh_stack, (int entry, void* pending), {
    if (!self.velkFreshEntry) self.velkFreshEntry = WebAssembly.promising(wasmTable.get(entry));
    self.velkFreshEntry(pending).catch(() => {});
});
// clang-format on

void set_segment_mark() {
    fresh_stack_mark = reinterpret_cast<char*>(emscripten_stack_get_current() - SEGMENT);
    if (fresh_stack_mark < stack_floor) fresh_stack_mark = stack_floor;
}

}  // namespace

void run_on_fresh_stack(void (*body)(void*), void* data) {
    char* outer_mark = fresh_stack_mark;
    set_segment_mark();
    Pending pending{body, data, nullptr, false};
    call_on_fresh_stack(static_cast<int>(reinterpret_cast<std::intptr_t>(&fresh_entry)), &pending);
    fresh_stack_mark = outer_mark;
    if (pending.failure) std::rethrow_exception(pending.failure);
    if (!pending.finished) stack_overflow();
}

namespace web {

void init_web_stack_guard() {
    if (fresh_stacks_supported()) {
        init_stack_guard();
        set_segment_mark();
        return;
    }
    // One engine stack: only as much of the stack of locals as it carries.
    stack_floor = reinterpret_cast<char*>(emscripten_stack_get_current() - SEGMENT);
}

}  // namespace web

}  // namespace velk
