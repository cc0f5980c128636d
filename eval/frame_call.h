// Calls made in a native frame rather than in the store, and what error
// reports see of them once the frame is gone.
#pragma once

#include "core/error.h"
#include "core/value.h"

namespace velk {

// Where current_form goes when a call returns while it still names the
// call: a later error report may print it. One pair outside the store
// does, since current_form only ever names the latest (send.cpp).
extern Cell returned_call;
extern Cell returned_carrier;

// Where current_form goes when it names a call that returns: the copy.
[[gnu::cold, gnu::noinline]] inline Cell* returned_copy(const Cell* call) {
    returned_call = *call;
    returned_carrier.car = word_of(&returned_call);
    return &returned_carrier;
}

// A call as error reports see it: current_form, or an error on its way to
// the top level, may name its carrier while the call runs. Neither may keep
// it once the call's storage is used again: the form moves to a copy when
// the call returns (returned()) or an error leaves it (unwound()),
// current_form to the caller's form when any other exit unwinds through
// (the top level resets it anyway). An error in flight may name the copy,
// so only a return copies current_form.
class CallInReports {
public:
    CallInReports(Cell* caller, Cell* carrier, const Cell* call) : caller_(caller), carrier_(carrier), call_(call) {}
    void returned() {
        if (current_form != carrier_) return;
        current_form = copied();
    }
    void unwound(LispError& error) {
        if (error.form == carrier_) error.form = copied();
    }
    ~CallInReports() {
        if (current_form == carrier_) current_form = caller_;
    }
    CallInReports(const CallInReports&) = delete;
    CallInReports& operator=(const CallInReports&) = delete;

private:
    // Rare: most calls return with current_form elsewhere.
    Cell* copied() { return returned_copy(call_); }
    Cell* caller_;
    Cell* carrier_;
    const Cell* call_;
};

// A call (function . argument forms), carried by the second cell, made in
// the caller's frame. The collector stops at both cells: whoever makes one
// keeps the function and the argument forms alive by other roots.
struct FrameCall {
    FrameCall(Cell* caller, std::uint8_t function_tag, Word function, std::uint8_t args_tag, Word args)
        : call{function_tag, args_tag, MARK_OUTSIDE_STORE, function, args},
          carrier{TAG_CELL, TAG_INT, MARK_OUTSIDE_STORE, word_of(&call), 0},
          reports(caller, &carrier, &call) {}
    Cell call;
    Cell carrier;
    CallInReports reports;
};

}  // namespace velk
