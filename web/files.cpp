#include "web/files.h"

#include <emscripten.h>

#include <cstdio>

namespace velk::web {

namespace {

// clang-format off
EM_JS(void, post_paths, (const char* root, const char* purpose), {
    const paths = [];
    const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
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

// clang-format on

// A base name only: the upload lands in HOME_DIR whatever path the browser
// reported.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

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
