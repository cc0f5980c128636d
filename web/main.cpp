// velk in the browser: runs in a dedicated Web Worker (page/worker.js),
// which blocks in its waits while the page stays responsive.

#include <emscripten.h>
#include <emscripten/stack.h>
#include <unistd.h>

#include "core/error.h"
#include "core/filetable.h"
#include "session/gui_loader.h"
#include "session/toplevel.h"
#include "web/console.h"
#include "web/files.h"
#include "web/platform/channel.h"

namespace {

// clang-format off
EM_JS(void, post_ready, (), {
    postMessage({kind: 'ready'});
});
EM_JS(void, post_ended, (int status), {
    postMessage({kind: 'ended', status});
});
// clang-format on

// The engine's own stack (about 1 MiB for a worker, which a page cannot
// change) runs out long before the wasm stack of locals in memory: each
// level of a Lisp recursion takes up to 1 KiB there (less once the engine
// has optimised the code) but only about 45 bytes here. The guard
// therefore allows only as much of the wasm stack as about 900 levels
// take, so that a deep recursion mostly ends with the overflow report
// before the engine's stack runs out (velk_stack_exhausted covers the rest).
void init_web_stack_guard() {
    constexpr std::uintptr_t budget = 40u << 10;
    velk::stack_floor = reinterpret_cast<char*>(emscripten_stack_get_current() - budget);
}

// Files flushed and closed, windows closed, the page told.
void end_session(int status) {
    velk::web::sync_transcript();
    velk::shutdown_gui_module();
    velk::close_all_files();
    post_ended(status);
}

}  // namespace

// The engine's own stack ran out before the guard saw it (the guard's
// bytes per level are an estimate): its exception passed every frame
// without a handler, so worker.js calls this, and the session ends as after
// the guard's report.
extern "C" EMSCRIPTEN_KEEPALIVE void velk_stack_exhausted() {
    velk::report_stack_overflow();
    end_session(0);
}

int main() {
    init_web_stack_guard();
    chdir(velk::web::HOME_DIR);
    velk::web::use_web_console();
    velk::web::start_busy_polling();
    post_ready();
    int status = velk::top_level();
    end_session(status);
    return status;
}
