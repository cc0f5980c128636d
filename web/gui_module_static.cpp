// The browser build links the graphics module in (web/graphics_module.cpp):
// there is no shared library to open.

#include "session/gui_loader.h"

namespace velk {

const GuiModule* find_gui_module(std::string&) { return velk_gui_module(); }

}  // namespace velk
