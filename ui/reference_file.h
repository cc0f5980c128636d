// The language reference (docs/reference.md) as both front ends find and
// read it.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Where the reference is looked for, in order: beside a build (build/velk,
// docs/ next to it), installed relative to the program, where the build was
// configured to install it, and the source tree.
std::vector<std::string> reference_candidates();
// The names an entry's heading stands for: "plus, +" and
// "add1, ++ and sub1, --".
std::vector<std::string> heading_names(const std::string& heading);

}  // namespace velk
