#include "builtins/windows_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace velk {

bool windows_paths = true;
std::string drive_root;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return i == a.size() && !b[i];
}

// The entries of `folder` equal to `name` without regard to ASCII case.
std::vector<std::string> case_matches(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* e = readdir(d))
            if (same_ignoring_case(name, e->d_name)) found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Walks the name a component at a time, replacing each that does not exist
// by its one case-insensitive match.
std::string matched_components(const std::string& path) {
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string as_given = joined(done, part);
        if (part == "." || part == ".." || exists(as_given)) {
            done = as_given;
            continue;
        }
        std::vector<std::string> found = case_matches(done, part);
        if (found.size() > 1) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "velk: %zu entries of %s match \"%s\" without regard to case; the name is taken as given\n",
                         found.size(), done.empty() ? "." : done.c_str(), part.c_str());
        }
        done = found.size() == 1 ? joined(done, found[0]) : as_given;
    }
    return done;
}

}  // namespace

std::string windows_form(const std::string& name) {
    std::string rest = name;
    bool drive = rest.size() >= 2 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
                 rest[1] == ':';
    if (drive) rest.erase(0, 2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    // "C:\x" is x at the drive's root; "C:x" is x in the working directory.
    if (drive && !rest.empty() && rest[0] == '/' && !drive_root.empty()) rest = joined(drive_root, rest.substr(1));
    if (drive && rest.empty()) rest = drive_root.empty() ? "." : drive_root;
    return rest;
}

std::string host_path(const std::string& name, PathUse use) {
    if (!windows_paths || name.empty()) return name;
    std::string form = windows_form(name);
    // A name to write that holds a backslash or a drive is never taken as
    // given: that would make a file whose name holds them.
    if (use == PathUse::READ ? exists(name) : form == name && is_folder(folder_of(name))) return name;
    return matched_components(form);
}

}  // namespace velk
