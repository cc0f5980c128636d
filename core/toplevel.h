// The read-eval-print loop, from the banner to the end of the program.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Files loaded after "auto.vk" and before the first prompt.
extern std::vector<std::string> startup_files;

void top_level();

}  // namespace velk
