// The checker: source files read as load reads them, nothing evaluated,
// and the dialect's traps reported where they stand.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace velk {

struct CheckSource {
    std::string name;
    std::string text;
};

struct Finding {
    std::string file;
    int line;    // from 1
    int column;  // from 1, in bytes
    bool error;  // else a warning
    std::string message;
};

// Every finding of the sources, file by file, in the order of their lines.
// A function counts as defined when any of the sources defines it.
std::vector<Finding> check_sources(const std::vector<CheckSource>& sources);

// "FILE:LINE:COLUMN: warning: MESSAGE" (or "error:").
std::string format_finding(const Finding& finding);

// How many arguments a built-in that counts them takes (-1: no most), as
// the checker knows it; a call outside the range raises error 1.
struct BuiltinArity {
    const char* name;
    int least;
    int most;
};
std::span<const BuiltinArity> builtin_arities();

// velk --check: the files' findings on standard output; 0 when there are
// none, 1 when there are or a file cannot be read.
int check_files(const std::vector<std::string>& names);

}  // namespace velk
