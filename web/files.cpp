/*
 * Carries files between the file system under HOME_DIR and the page. The page's requests reach
 * these functions through the inbox that use_web_console sets up, and answers go back as posted
 * messages whose kind tells the page what happened. The two path checks guard the operations that
 * change files, and run before the file system is touched. Paths arrive as byte strings that may
 * hold a NUL, so the checks look for one before c_str() would cut the path short.
 */
#include "web/files.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>

namespace velk::web {

namespace {

// clang-format off
EM_JS(void, post_paths, (const char* root, const char* purpose), {
    const paths = [];
    const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
            // readdir lists these two as well; walking into them would recurse without end.
            if (name === '.' || name === '..') continue;
            const path = dir + '/' + name;
            const mode = FS.stat(path).mode;
            if (FS.isDir(mode)) walk(path);
            else if (FS.isFile(mode)) paths.push(path);
        }
    };
    walk(UTF8ToString(root));
    paths.sort();
    postMessage({kind: 'files', purpose: UTF8ToString(purpose), paths});
});

EM_JS(void, post_bytes, (const char* path), {
    const name = UTF8ToString(path);
    try {
        postMessage({kind: 'download', path: name, data: FS.readFile(name)});
    } catch (e) {
        postMessage({kind: 'download', path: name, error: 'cannot be read'});
    }
});

EM_JS(void, post_removed, (const char* path), {
    postMessage({kind: 'removed', path: UTF8ToString(path)});
});

EM_JS(void, post_stored, (const char* path), {
    const name = UTF8ToString(path);
    try {
        // The new bytes go with the message, so the page can keep the file without asking for it
        // again.
        postMessage({kind: 'stored', path: name, data: FS.readFile(name)});
    } catch (e) { /* gone again */ }
});

EM_JS(void, post_file_error, (const char* what, const char* path), {
    postMessage({kind: 'file-error', path: UTF8ToString(path), text: UTF8ToString(what) + ' ' + UTF8ToString(path)});
});
// clang-format on

// A base name only: the upload lands in HOME_DIR whatever path the browser
// reported.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A path of a file the page keeps: under HOME_DIR, with no empty, "." or
// ".." step, so that it cannot name anything outside.
bool page_path(const std::string& path) {
    // The closing slash matters: without it "/velkother/a" would pass as a path under "/velk".
    std::string home = std::string(HOME_DIR) + "/";
    if (path.compare(0, home.size(), home) != 0 || path.find('\0') != std::string::npos) return false;
    std::size_t start = home.size();
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string step = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "/velk/a//b" fails on its empty middle step, and "/velk/a/" on the empty one after the
        // last slash.
        if (step.empty() || step == "." || step == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void make_parents(const std::string& path) {
    // For "/velk/a/b/c.txt" this makes "/velk/a", then "/velk/a/b"; the last step is the file and
    // is left alone. A directory that already exists just makes mkdir fail, which is ignored.
    for (std::size_t at = std::string(HOME_DIR).size() + 1; (at = path.find('/', at)) != std::string::npos; at++)
        mkdir(path.substr(0, at).c_str(), 0777);
}

}  // namespace

void remove_file(const std::string& path) {
    if (!page_path(path) || std::remove(path.c_str()) != 0) {
        post_file_error("cannot delete", path.c_str());
        return;
    }
    post_removed(path.c_str());
}

void rename_file(const std::string& paths) {
    std::size_t nul = paths.find('\0');
    if (nul == std::string::npos) return;
    // Only the first NUL separates the paths; a second one stays in `to`, where page_path refuses
    // it.
    std::string from = paths.substr(0, nul), to = paths.substr(nul + 1);
    struct stat st {};
    // A stat that succeeds means the target exists, and std::rename could replace it without a
    // word.
    if (!page_path(from) || !page_path(to) || stat(to.c_str(), &st) == 0) {
        post_file_error(page_path(to) ? "cannot rename to an existing file or outside /velk:" : "cannot rename to",
                        to.c_str());
        return;
    }
    make_parents(to);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        post_file_error("cannot rename", from.c_str());
        return;
    }
    // The page sees a rename as one file gone and another stored, sent only once the rename has
    // succeeded.
    post_removed(from.c_str());
    post_stored(to.c_str());
}

void store_file(const std::string& path, const std::string& bytes) {
    if (!page_path(path)) return;
    make_parents(path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void store_upload(const std::string& name, const std::string& bytes) {
    if (!plain_name(name)) return;
    std::string path = std::string(HOME_DIR) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // Closing it hands it to the page to keep, as any file written.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void post_file_list(const std::string& purpose) { post_paths(HOME_DIR, purpose.c_str()); }

void post_file(const std::string& path) { post_bytes(path.c_str()); }

}  // namespace velk::web
