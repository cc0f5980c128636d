// File names written for a case-insensitive file system with backslashes
// and drive letters, as programs from Windows carry them. A name is always
// tried as given first; only a name that would fail is read the Windows way.
#pragma once

#include <string>

namespace velk {

// False with --posix-paths: names are used exactly as given.
extern bool windows_paths;
// The folder that a drive letter stands for; empty: the drive is dropped,
// so "C:\tmp\x" names /tmp/x.
extern std::string drive_root;

enum class PathUse { READ, WRITE };

// The name to open. READ (a file, folder or pattern folder to read or
// enter): as given when that exists. WRITE: as given when it holds no
// backslash or drive and its folder exists. Otherwise backslashes separate, a drive is mapped, and each
// component that does not exist is replaced by the one entry of its folder
// that matches it without regard to ASCII case; when several do, it stays
// as given and a warning goes to standard error. A new file keeps the case
// the program wrote.
std::string host_path(const std::string& name, PathUse use);

// A name's Windows reading before any matching: backslashes as separators
// and the drive mapped. Patterns need it to split their folder off.
std::string windows_form(const std::string& name);

}  // namespace velk
