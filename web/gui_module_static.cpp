// The browser build links the graphics module in: there is no shared
// library to open.

#include "session/gui_loader.h"

extern "C" const velk::GuiModule* velk_gui_module() __attribute__((weak));

namespace velk {

const GuiModule* find_gui_module(std::string& why) {
    if (velk_gui_module) return velk_gui_module();
    why = "this page was built without graphic windows";
    return nullptr;
}

}  // namespace velk
