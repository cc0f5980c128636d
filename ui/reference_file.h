// The language reference (docs/reference.md) as every front end finds and
// reads it: the help viewer, --doc, the help key and the language server.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Where the reference is looked for, in order: beside a build (build/velk,
// docs/ next to it), then installed relative to the program
// (bin/../share/velk). No path of the build is compiled in.
std::vector<std::string> reference_candidates();
// The first of them that can be read; empty when none can.
std::string reference_path();
// The names an entry's heading stands for: "plus, +" and
// "add1, ++ and sub1, --".
std::vector<std::string> heading_names(const std::string& heading);

// The entry of exactly `name`: its section, from its heading to the next
// one. A section stands for the names of its heading and for those that
// lead one of its clauses ("`numberp`, `stringp`: t for ..."). Empty when
// no section stands for the name or the reference cannot be read.
std::string reference_entry(const std::string& name);

// One row of the reference's index of built-ins.
struct IndexRow {
    std::string name, call, answers;
};
std::vector<IndexRow> reference_index();

}  // namespace velk
