// The read-eval-print loop, from the banner to the end of the program.
#pragma once

#include <string>
#include <vector>

#include "session/embed.h"

namespace velk {

// Files loaded after "auto.vk" and before the first prompt.
extern std::vector<std::string> startup_files;

struct TopLevelOptions {
    SessionOptions session;
    bool load_auto = true;  // "auto.vk" of the working directory
    // Script and eval modes, in command-line order: a script is loaded
    // without banner, prompts, echo or printed values ("-" is standard
    // input); an eval text is one datum, evaluated and its value printed.
    // The first error ends the program.
    struct Step {
        enum Kind { EVAL, SCRIPT } kind;
        std::string text;
    };
    std::vector<Step> steps;
    // The words after the script's name, the value of `argv` in script mode.
    std::vector<std::string> script_arguments;
    // At the console, an error's report is followed by the user functions
    // it left (on standard error); script and eval modes always show them.
    bool backtrace = false;
};

// Answers the exit status: 0, except in script or eval mode, where an
// error, a fatal stop or a file that cannot be loaded gives 1.
int top_level(const TopLevelOptions& options = {});

}  // namespace velk
