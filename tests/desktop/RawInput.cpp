/*
 * Counts raw key and button presses over an X connection of its own. The constructor selects the
 * events on the root window, and each `take` drains what has queued up since and keeps only the
 * source device ids.
 */
#include "tests/desktop/RawInput.h"

#include <stdexcept>

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/extensions/XInput2.h>

#include "tests/desktop/XConnection.h"

namespace mirl::desktop {

struct RawInputSources::Connection {
    DisplayPointer display;
    int opcode = 0;
};

RawInputSources::RawInputSources(const TestDesktop& desktop)
    : x_(std::make_unique<Connection>(openDisplay(desktop.displayName()))) {
    Display* display = x_->display.get();
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &x_->opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        throw std::runtime_error("no XInput 2");
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    // Master devices only: selecting the slaves as well would report one press twice. `sourceid`
    // still names the slave it came from.
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // Makes sure the server has handled the selection before the constructor returns, so presses
    // from here on count.
    XSync(display, False);
}

RawInputSources::~RawInputSources() = default;

std::multiset<int> RawInputSources::take() {
    Display* display = x_->display.get();
    // The round trip brings in events the server has already sent.
    XSync(display, False);
    std::multiset<int> sources;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != x_->opcode || !XGetEventData(display, &cookie))
            continue;
        sources.insert(static_cast<XIRawEvent*>(cookie.data)->sourceid);
        XFreeEventData(display, &cookie);
    }
    return sources;
}

}  // namespace mirl::desktop
