// Completion of what is typed at the console, for both front ends.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Names on the oblist that start with prefix, in oblist order.
std::vector<std::string> symbols_starting_with(const std::string& prefix);
// True when position `end` of line lies inside a string literal.
bool inside_string(const char* line, int end);
// The characters that end the word being completed.
constexpr const char* COMPLETION_WORD_BREAKS = " \t()'\"";

}  // namespace velk
