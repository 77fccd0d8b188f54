#include "platform/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace mirl::platform {

std::optional<std::string> displayProblem() {
    const char* name =
        std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe): asked before any thread exists.
    if (!name || !*name) return "no X display to show its windows on: DISPLAY is not set";
    Display* display = XOpenDisplay(name);
    if (!display) return std::string("no X display to show its windows on: ") + name + " does not answer";
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace mirl::platform
