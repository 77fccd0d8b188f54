// Adds the extra screen to $DISPLAY, says "added" and waits to be killed: how a run that crashed
// leaves its screen behind.

#include <unistd.h>

#include <iostream>

#include "platform/linux/x11/X11Displays.h"

int main() {
    using namespace mirl::platform;
    auto x = x11::XcbConnection::open();
    if (!x) {
        std::cerr << x.error() << "\n";
        return 1;
    }
    VirtualDisplaySpec spec{"Mirlbeam", 0x4D48, 1, 1, 2440, 2440, 60};
    x11::X11Displays displays(*x, spec);
    auto screen = displays.addVirtual(spec);
    if (!screen) return 2;
    std::cout << "added " << screen->id() << std::endl;
    for (;;) ::pause();
}
