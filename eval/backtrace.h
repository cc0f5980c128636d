// The user functions an error leaves, listed after its report. Nothing here
// runs unless an error unwinds: the apply paths call record_frame from
// handlers that only the unwinding enters.
#pragma once

#include "core/error.h"

namespace velk {

// Where the datum being loaded starts (file null outside a load): set by
// load around each evaluation, so that a definition knows where it was made.
struct LoadPlace {
    const char* file = nullptr;
    int line = 0;
};
extern LoadPlace load_place;
class LoadingAt {
public:
    LoadingAt(const char* file, int line) : outer_(load_place) { load_place = {file, line}; }
    ~LoadingAt() { load_place = outer_; }
    LoadingAt(const LoadingAt&) = delete;
    LoadingAt& operator=(const LoadingAt&) = delete;

private:
    LoadPlace outer_;
};

// De, df and dm note what they define, with the load place.
void note_definition(Symbol* s);
// A new symbol table: what was noted named the old one's symbols.
void forget_definitions();

// An error leaves the body of `definition`, whose parameters are bound:
// its frame joins the error's trace (the first few in full, then a count).
[[gnu::cold]] void record_frame(Cell* definition);
// The same for the definition guarded `above` guards below the newest one:
// the handler on the apply path then holds no value of its own.
[[gnu::cold, gnu::noinline]] void record_guarded_frame(int above);

}  // namespace velk
