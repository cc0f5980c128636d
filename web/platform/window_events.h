// Window events the page sends for the graphic windows.
#pragma once

#include <cstdint>

namespace velk::web {

// One event: window id, event kind and four arguments.
void deliver_window_event(const std::int32_t* six);

}  // namespace velk::web
