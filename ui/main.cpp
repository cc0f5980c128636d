// velk: the command line, then the top level on the chosen front end.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/filetable.h"
#include "core/error.h"
#include "core/storage.h"
#include "core/toplevel.h"
#include "ui/terminal.h"

namespace {

const char* const USAGE =
    "Usage: velk [options] [FILE.vk ...]\n"
    "An interactive Lisp interpreter. Files named are loaded in order after\n"
    "\"auto.vk\" (when the working directory has one), before the first prompt.\n"
    "\n"
    "Options:\n"
    "  --console          use the terminal as the console\n"
    "  --heap-blocks N    let the heap grow to at most N cell blocks (default 16)\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n";

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "velk: %s (try 'velk --help')\n", message.c_str());
    std::exit(2);
}

int parse_count(const char* option, const char* text) {
    if (!text) usage_error(std::string(option) + " needs a number");
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || n < 1 || n > 1 << 20)
        usage_error(std::string(option) + " takes a whole number from 1 to 1048576, not '" + text + "'");
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
    velk::init_stack_guard();
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            velk::startup_files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("velk %s\n", VELK_VERSION);
            return 0;
        } else if (arg == "--console") {
        } else if (arg == "--heap-blocks") {
            velk::heap_block_limit = parse_count("--heap-blocks", i + 1 < argc ? argv[++i] : nullptr);
        } else {
            usage_error("unknown option '" + arg + "'");
        }
    }
    if (const char* stress = std::getenv("VELK_GC_STRESS")) velk::gc_stress_interval = std::strtoul(stress, nullptr, 10);

    velk::use_terminal_console();
    velk::top_level();
    velk::close_all_files();
    std::fflush(stdout);
    return 0;
}
