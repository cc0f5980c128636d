// The interpreter as a host holds it: started with options, given texts to
// evaluate as load evaluates a file's, interrupted, stopped. The terminal's
// and the page's top level run on it; the tests and any other host (a
// notebook kernel, say) use it directly. One interpreter per process.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/storage.h"

namespace velk {

struct SessionOptions {
    int heap_blocks = DEFAULT_HEAP_BLOCKS;  // the most cell blocks the heap may grow to
};

// A fresh heap, symbol table and file table (a session already started is
// stopped first). False when the heap cannot be had: the failure is
// reported and fatal_flag is set.
bool start_session(const SessionOptions& options = {});

// The state each evaluation starts from: no protected cell, no binding,
// prog frame or catch left over, no form applied yet.
void reset_session_state();

// An error that ended an evaluation, as data.
struct EvaluationError {
    ErrorCode code;
    std::string form;                // the form applied last, as print writes it
    std::vector<std::string> trace;  // where it stopped, the user functions it left
};

// What evaluating a text gave.
struct Evaluation {
    std::string output;  // what the program wrote on the console meanwhile
    std::string value;   // the last datum's value as print writes it; empty after an error
    bool failed = false;
    EvaluationError error{};  // when failed
    bool stopped = false;     // fatal_flag set: bye, or a failure that ends the program
};

// Reads the data of `text` one after the other and evaluates them, as
// load does a script's, until the first error. The console's output goes
// into the answer instead of to the console; nothing is reported.
Evaluation evaluate_text(const std::string& text);

// Safe from a signal handler or a host's event: the evaluation running
// stops at its next safe point with error 31.
void interrupt_session();

// Every file closed, the heap and the symbols given back.
void stop_session();

}  // namespace velk
