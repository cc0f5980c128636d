// velk: the command line, then the top level on the chosen front end.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/windows_paths.h"
#include "core/console_encoding.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/storage.h"
#include "core/termination.h"
#include "session/check.h"
#include "session/gui_loader.h"
#include "session/registry.h"
#include "session/toplevel.h"
#include "ui/lsp/server.h"
#include "ui/reference_file.h"
#include "ui/terminal/terminal.h"

namespace {

// Printed whole by --help through fputs, so a percent sign in it needs no escaping. Nothing ties
// this text to the chain of options in main: an option added there, or a default or limit changed,
// has to be changed here by hand.
const char* const USAGE =
    "Usage: velk [options] [FILE.vk ...]\n"
    "An interactive Lisp interpreter.\n"
    "\n"
    "Options:\n"
    "  -s, --script FILE    run FILE (- for standard input) as a script: no\n"
    "                       banner, prompts, echo or printed values; a first line\n"
    "                       starting with #! is skipped; the first error ends it\n"
    "                       with exit status 1; the words after FILE are the\n"
    "                       script's, as a list of strings in the variable argv;\n"
    "                       at the end of standard input read and sread answer nil\n"
    "  -e, --eval FORM      evaluate one datum, print its value and exit (status\n"
    "                       1 after an error or when FORM is not one whole datum);\n"
    "                       several -e and a -s after them run in order; the files\n"
    "                       named are loaded first\n"
    "  --check FILE...      read the files as load would, evaluate nothing, and\n"
    "                       report the dialect's traps as FILE:LINE:COLUMN: lines;\n"
    "                       exit status 1 when any is found\n"
    "  --backtrace          after an error at the console, list on standard error\n"
    "                       the user functions it left (scripts always do)\n"
    "  --doc NAME           show the reference entry of NAME (a built-in or a\n"
    "                       predefined symbol)\n"
    "  --lsp                serve the Language Server Protocol on standard input\n"
    "                       and output, for editors; nothing is evaluated\n"
    "  --builtins           list the built-ins in registration order, one a line\n"
    "                       with its kind (SUBR or FSUBR), and exit\n"
    "  --no-auto            do not load auto.vk from the working directory\n"
    "  --console            use the terminal as the console\n"
    "  --gui                use the text window and its input line as the console\n"
    "  --heap-blocks N      let the heap grow to at most N cell blocks of 5461\n"
    "                       cells each (default 16)\n"
    "  --save-graphics DIR  write each graphic window as a PNG into DIR when it\n"
    "                       closes or the program ends\n"
    "  --encoding NAME      the console's encoding as the program sees it: utf-8\n"
    "                       (default) or cp932 (Shift-JIS: typed UTF-8 enters as\n"
    "                       CP932, printed CP932 is shown as UTF-8); also\n"
    "                       $VELK_ENCODING\n"
    "  --posix-paths        use file names exactly as given: no backslashes as\n"
    "                       separators, drive letters or matching without regard\n"
    "                       to case for names that name nothing\n"
    "  --drive-root DIR     the folder a drive letter such as C: stands for\n"
    "                       (default: $VELK_DRIVE_ROOT, else the drive is dropped)\n"
    "  --help               show this text and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Without --console or --gui, velk opens its own windows when a display is\n"
    "available and standard input is a terminal or has nothing to read (as from a\n"
    "desktop launcher), and uses the terminal otherwise.\n"
    "At a terminal, lines are edited with the usual keys, Tab completes symbol\n"
    "names (and file names inside a string), the history is kept in\n"
    "$XDG_STATE_HOME/velk/history, Ctrl-C stops an evaluation and Ctrl-D ends the\n"
    "session; Alt-h or F1 shows the reference entry of the symbol under the\n"
    "cursor. When standard input is not a terminal, each line read is echoed.\n"
    "\n"
    "At start-up velk loads \"auto.vk\" from the working directory when there is\n"
    "one (not with --no-auto, --script or --eval), then the files named, in\n"
    "order, as (load \"FILE.vk\") does, before the first prompt. An auto.vk of\n"
    "another user, or one its group or others may write to, is skipped with a\n"
    "line saying so. (bye) or the end of input ends the program with exit code 0.\n";

// Reads the environment only and tries no connection, so true does not promise that a window can
// open; main still handles a front end that fails to start. A variable that is set but empty
// counts as unset.
bool display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Standard input that holds no program: a terminal, /dev/null or another
// device that is not one, an empty file, or none at all. A pipe may still
// bring lines, so it counts as input.
bool stdin_has_no_program() {
    if (isatty(STDIN_FILENO)) return true;
    struct stat st {};
    // fstat fails when descriptor 0 is closed, which counts as nothing to read.
    if (fstat(STDIN_FILENO, &st) != 0) return true;
    if (S_ISCHR(st.st_mode)) return true;
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

// Status 2 marks a wrong command line, apart from the 1 main answers when --gui cannot be
// honoured. Since this never returns, callers go on without an else: parse_count uses text right
// after its null check, and option_value reads the next argument.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "velk: %s (try 'velk --help')\n", message.c_str());
    std::exit(2);
}

// The whole text must be the number: "16" gives 16, while "16k" leaves end at the k and is
// refused. A null text stands for a value missing from the command line.
int parse_count(const char* option, const char* text) {
    if (!text) usage_error(std::string(option) + " needs a number");
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    // Empty text needs its own test, because strtol then leaves end at the terminator just as
    // after a good number. A number too large for long comes back as LONG_MAX and fails the upper
    // limit, so errno need not be looked at, and the limit of 1048576 keeps the cast to int exact.
    if (*text == '\0' || *end != '\0' || n < 1 || n > 1 << 20)
        usage_error(std::string(option) + " takes a whole number from 1 to 1048576, not '" + text + "'");
    return static_cast<int>(n);
}

// --doc: the entry, or a message and status 1.
int show_doc(const char* name) {
    std::string entry = velk::reference_entry(name);
    if (!entry.empty()) {
        std::fputs(entry.c_str(), stdout);
        return velk::output_exit_status(0);
    }
    // An empty entry has two causes, a reference that cannot be read and a name it does not hold.
    // Asking for the path again tells them apart, so that the message can list the places tried.
    if (velk::reference_path().empty()) {
        std::string places;
        for (const std::string& p : velk::reference_candidates()) places += "  " + p + "\n";
        std::fprintf(stderr, "velk: the language reference is missing (looked in:\n%s)\n", places.c_str());
    } else {
        std::fprintf(stderr, "velk: the reference has no entry for '%s'\n", name);
    }
    return 1;
}

// --builtins: what the editor files and the reference are checked against.
int list_builtins() {
    for (int i = 0; i < velk::BUILTIN_COUNT; i++) {
        const velk::BuiltinEntry& e = velk::builtin_table[i];
        std::printf("%s %s\n", e.name, e.kind == velk::FSUBR ? "FSUBR" : "SUBR");
    }
    return velk::output_exit_status(0);
}

// Moves i onto the value, so the loop in main does not read it again as an option. The value is
// taken whatever it looks like: after --eval the word -5 is the form, not an unknown option. An
// empty value passes, so callers that cannot use one test for it themselves.
const char* option_value(int argc, char** argv, int& i, const char* what) {
    if (i + 1 >= argc) usage_error(std::string(argv[i]) + " needs " + what);
    return argv[++i];
}

}  // namespace

// Options act from left to right as they are met: --help, --version, --check, --doc, --builtins
// and --lsp return from inside the loop, so what stands after them is not parsed as options, while
// settings before them already hold. What remains goes to the windowed front end or, failing that,
// to the terminal, and both are handed the same TopLevelOptions.
int main(int argc, char** argv) {
    velk::init_stack_guard();
    velk::TopLevelOptions top;
    bool options_done = false;
    // FRONT_AUTO leaves the choice to the display and standard input. The last option to set it
    // wins: --gui and then --eval ends up on the console, --eval and then --gui in the window.
    enum { FRONT_AUTO, FRONT_CONSOLE, FRONT_GUI } front = FRONT_AUTO;
    // The environment is read before the arguments, so --drive-root and --encoding replace what it
    // set. An empty variable is ignored, but an unknown name in VELK_ENCODING ends the program
    // before an argument is looked at.
    if (const char* root = std::getenv("VELK_DRIVE_ROOT"); root && *root) velk::drive_root = root;
    if (const char* name = std::getenv("VELK_ENCODING"); name && *name && !velk::set_console_encoding(name))
        usage_error(std::string("unknown encoding '") + name + "' in VELK_ENCODING (utf-8 or cp932)");
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A lone dash and an empty argument count as file names here, and after -- every argument
        // does: velk -- -x.vk puts -x.vk in startup_files.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            velk::startup_files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return velk::output_exit_status(0);
        } else if (arg == "--version") {
            std::printf("velk %s\n", VELK_VERSION);
            return velk::output_exit_status(0);
        } else if (arg == "--script" || arg == "-s") {
            std::string script = option_value(argc, argv, i, "a file");
            if (script.empty()) usage_error(arg + " needs a file");
            top.steps.push_back({velk::TopLevelOptions::Step::SCRIPT, script});
            // option_value left i on FILE, so the script's words start one further on: velk -s
            // a.vk x --gui gives x and --gui. With nothing after FILE both ends are equal and the
            // list is empty.
            top.script_arguments.assign(argv + i + 1, argv + argc);
            front = FRONT_CONSOLE;
            // The remaining words belong to the script. Without this they would be parsed as
            // options of velk, which therefore have to come before -s.
            break;
        } else if (arg == "--eval" || arg == "-e") {
            // Steps are appended in the order given, so -e A -e B -s F queues A, B and F.
            top.steps.push_back({velk::TopLevelOptions::Step::EVAL, option_value(argc, argv, i, "a form")});
            front = FRONT_CONSOLE;
        } else if (arg == "--check") {
            if (i + 1 >= argc) usage_error("--check needs a file");
            // Takes all the remaining arguments as files, even those that start with a dash.
            return velk::output_exit_status(velk::check_files({argv + i + 1, argv + argc}));
        } else if (arg == "--backtrace") {
            top.backtrace = true;
        } else if (arg == "--doc") {
            return show_doc(option_value(argc, argv, i, "a name"));
        } else if (arg == "--builtins") {
            return list_builtins();
        } else if (arg == "--lsp") {
            return velk::lsp::run_server();
        } else if (arg == "--no-auto") {
            top.load_auto = false;
        } else if (arg == "--console") {
            front = FRONT_CONSOLE;
        } else if (arg == "--gui") {
            front = FRONT_GUI;
        } else if (arg == "--save-graphics") {
            // An empty directory is refused together with a missing one, before i moves on.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') usage_error("--save-graphics needs a directory");
            velk::set_gui_options({argv[++i]});
        } else if (arg == "--encoding") {
            const char* name = option_value(argc, argv, i, "an encoding");
            if (!velk::set_console_encoding(name))
                usage_error(std::string("unknown encoding '") + name + "' (utf-8 or cp932)");
        } else if (arg == "--posix-paths") {
            velk::windows_paths = false;
        } else if (arg == "--drive-root") {
            velk::drive_root = option_value(argc, argv, i, "a directory");
            // An empty VELK_DRIVE_ROOT is ignored, but an empty value typed here is an error.
            if (velk::drive_root.empty()) usage_error("--drive-root needs a directory");
        } else if (arg == "--heap-blocks") {
            // A missing value goes on as null, so that parse_count words the error.
            top.session.heap_blocks = parse_count("--heap-blocks", i + 1 < argc ? argv[++i] : nullptr);
        } else {
            usage_error("unknown option '" + arg + "'");
        }
    }
    // Text that is not a number reaches set_gc_stress as 0; only an unset variable skips the call.
    if (const char* stress = std::getenv("VELK_GC_STRESS")) velk::set_gc_stress(std::strtoul(stress, nullptr, 10));

    // Both handlers are installed before either front end starts, so they cover the two alike. The
    // modes that returned from the loop above never get here.
    velk::catch_termination_signals();
    velk::catch_interrupts();
    // A window asked for by name is not replaced by the terminal: the program stops with status 1,
    // before the module is even opened.
    if (front == FRONT_GUI && !display_available()) {
        std::fprintf(stderr, "velk: --gui needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return 1;
    }
    // --gui skips the test of standard input. Without it both conditions must hold, so a program
    // piped in on a desktop is still read by the terminal front end.
    if (front == FRONT_GUI || (front == FRONT_AUTO && display_available() && stdin_has_no_program())) {
        char why[512];
        if (const velk::GuiModule* gui = velk::open_gui_module(why, sizeof why)) {
            // A front end that could not start (it says why) answers non-zero
            // before anything has run; unless it was asked for, the
            // terminal takes over.
            int code = gui->run_windowed(&top);
            // Only a failed start in automatic mode goes on to the terminal. top_level then uses
            // the same top that run_windowed was given, so a failed start must leave it as it was.
            // The module stays open in that case and is shut down after top_level.
            if (code == 0 || front == FRONT_GUI) {
                velk::shutdown_gui_module();
                velk::close_all_files();
                return velk::exit_status(code);
            }
            std::fprintf(stderr, "velk: using the terminal\n");
        } else if (front == FRONT_GUI) {
            std::fprintf(stderr, "velk: the windowed front end cannot start: %s\n", why);
            return 1;
        } else {
            std::fprintf(stderr, "velk: the windowed front end cannot start (%s); using the terminal\n", why);
        }
    }

    // The console has to be in place before top_level, which runs on it. Afterwards the console
    // stops first, then the graphics module, then the open files, the same order of module and
    // files as on the windowed path. The module is shut down even when main did not open it.
    velk::use_terminal_console();
    int status = velk::top_level(top);
    velk::stop_terminal_console();
    velk::shutdown_gui_module();
    velk::close_all_files();
    return velk::exit_status(velk::output_exit_status(status));
}
