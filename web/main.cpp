// velk in the browser: runs in a dedicated Web Worker (page/worker.js),
// which blocks in its waits while the page stays responsive.

#include <emscripten.h>
#include <emscripten/stack.h>
#include <unistd.h>

#include "core/error.h"
#include "session/embed.h"
#include "session/gui_loader.h"
#include "session/toplevel.h"
#include "web/console.h"
#include "web/files.h"
#include "web/platform/channel.h"
#include "web/stack.h"

namespace {

// clang-format off
EM_JS(void, post_ready, (), {
    postMessage({kind: 'ready'});
});
EM_JS(void, post_ended, (int status), {
    postMessage({kind: 'ended', status});
});
// clang-format on

// Files flushed and closed, windows closed, the page told.
void end_session(int status) {
    velk::web::sync_transcript();
    velk::shutdown_gui_module();
    velk::stop_session();
    post_ended(status);
}

}  // namespace

// The engine's own stack ran out before the guard saw it (the guard's
// bytes per level are an estimate, web/stack.cpp): its exception passed every frame
// without a handler, so worker.js calls this, and the session ends as after
// the guard's report.
extern "C" EMSCRIPTEN_KEEPALIVE void velk_stack_exhausted() {
    velk::report_stack_overflow();
    end_session(0);
}

int main() {
    velk::web::init_web_stack_guard();
    chdir(velk::web::HOME_DIR);
    velk::web::use_web_console();
    velk::web::start_busy_polling();
    post_ready();
    int status = velk::top_level();
    end_session(status);
    return status;
}
