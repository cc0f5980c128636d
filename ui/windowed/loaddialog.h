// The file load dialog "File load": a file-name field, the path field, the
// list of matching files and directories, CANCEL and OK. Its steps are
// plain functions over LoadDialog so that tests drive them directly; the Qt
// dialog only mirrors the record and calls them.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace velk {

constexpr int LOAD_NAME_LIMIT = 80;  // characters the file-name field takes

struct LoadDialog {
    std::string saved_dir;     // working directory when the dialog opened
    std::string load_pattern;  // filters the list, such as "*.vk"
    std::string default_ext;   // tried when a typed name is not found
    std::string name_text;     // working copy of the name; after OK, the file
    std::string chosen_dir;    // after OK: the file's directory, ending in '/'
    // What the dialog shows.
    std::string name_field;
    std::string path_field;
    // Matching files, then "../" (except at the root), then the
    // directories; directories end in '/'.
    std::vector<std::string> entries;
    bool ok_enabled = false;
};

// The directory and the file of the last successful Open File.
extern std::string last_dir, last_file;

enum class LoadStep { Stay, Beep, Chosen, Cancelled };

// Opening: remembers the working directory, lists `pattern` (a directory
// part becomes the working directory) and shows last_file.
void load_open(LoadDialog& d, const std::string& pattern, const std::string& default_ext);
void load_name_edited(LoadDialog& d, const std::string& text);
void load_select(LoadDialog& d, int entry);
// A directory is entered keeping the pattern; a file is chosen as by OK.
LoadStep load_double_click(LoadDialog& d, int entry);
LoadStep load_ok(LoadDialog& d);
LoadStep load_cancel(LoadDialog& d);

// Runs the dialog modally over `owner`. True when a file was chosen, with
// its directory (ending in '/') and its name; the working directory is the
// same before and after.
bool run_load_dialog(QWidget* owner, const std::string& pattern, const std::string& default_ext, std::string& dir,
                     std::string& name);

}  // namespace velk
