// The console in the browser: output goes into the same transcript the
// text window keeps (78-column wrap, 400 lines) and its changed lines are
// posted to the page; lines come from the page's input line.
#pragma once

namespace velk::web {

void use_web_console();
// Posts the lines changed since the last post.
void sync_transcript();
// While an evaluation runs, its safe points look at the channel and the
// interrupt button now and then, and show the output so far.
void start_busy_polling();

}  // namespace velk::web
