// The page's file system as the page sees it: uploads come in, lists and
// files go out. Files a program writes reach the page when they are closed
// (worker.js), which keeps them across reloads.
#pragma once

#include <string>

namespace velk::web {

// The directory the session starts in; examples/ and reference.md are in it.
constexpr const char* HOME_DIR = "/velk";

// An uploaded file, stored under its base name in HOME_DIR.
void store_upload(const std::string& name, const std::string& bytes);
// Posts the paths of every file under HOME_DIR, tagged with `purpose` (what
// the page asked them for).
void post_file_list(const std::string& purpose);
// Posts the bytes of one file, or that it cannot be read.
void post_file(const std::string& path);

// The page's own file operations, on paths under HOME_DIR only; each posts
// what became of the file (kept, gone, or why not).
void remove_file(const std::string& path);
// `paths` is the old path, a NUL, the new one.
void rename_file(const std::string& paths);
// A file another tab of the page wrote: stored at its full path.
void store_file(const std::string& path, const std::string& bytes);

}  // namespace velk::web
