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

}  // namespace velk::web
