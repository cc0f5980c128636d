// The language reference (docs/reference.md) as the source of help texts.
#pragma once

#include <string>

namespace velk {

// The entry of the built-in `name`: its section of the reference, from its
// heading to the next one; empty when the reference has none or cannot be
// found.
std::string reference_entry(const std::string& name);
// Where the reference was looked for, in order; the first readable is used.
std::string reference_places();

}  // namespace velk
