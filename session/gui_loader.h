// Opening the Qt module: from the program's own directory first, then from
// the install location, the first time something needs it.
#pragma once

#include <string>

#include "session/gui_module.h"

namespace velk {

// Options handed to the module when it starts; set before it is opened.
void set_gui_options(const GuiOptions& options);

// The module's table, found but not started; null, with the reason in why,
// when there is none. The desktop opens a shared library, the browser build
// links the table in.
const GuiModule* find_gui_module(std::string& why);

// Opens and starts the module; null, with a one-line reason in why, when it
// or a display cannot be had. Later calls answer the same.
const GuiModule* open_gui_module(char* why, int why_size);

// The module when it has been opened and started, else null.
const GuiModule* loaded_gui_module();

// At the end of the program: the module closes its windows, if it was opened.
void shutdown_gui_module();

// The graphics built-ins as the registry sees them: each opens the module
// the first time and calls its routine.
VELK_GRAPHICS_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
