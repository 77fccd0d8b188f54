// Holds what the privacy curtain holds on $DISPLAY, says so and waits to be killed: how a run that
// crashed leaves the person's screen and input.
//
//   curtain_probe block    takes the person's mouse and keyboard, then says "blocking"
//   curtain_probe cover    covers every screen and hides the pointer, then says "covered"

#include <unistd.h>

#include <iostream>
#include <string_view>

#include "kit/base/AsioQueue.h"
#include "platform/linux/x11/X11Displays.h"
#include "platform/linux/x11/X11InputGrab.h"
#include "platform/linux/x11/X11ScreenCovers.h"

int main(int argc, char** argv) {
    using namespace mirl::platform;
    if (argc != 2) return 2;
    std::string_view what = argv[1];
    if (what == "block") {
        x11::X11InputGrab grab;
        if (grab.start(InputGrab::Mode::block, [](LocalInput) {}) != InputGrab::Mode::block) return 1;
        std::cout << "blocking" << std::endl;
        for (;;) ::pause();
    }
    if (what == "cover") {
        auto x = x11::XcbConnection::open();
        if (!x) return 1;
        auto screens =
            x11::X11Displays(*x, VirtualDisplaySpec{"Mirlbeam", 0x4D48, 1, 1, 2440, 2440, 60}).online();
        mirl::AsioQueue queue("covers");
        std::unique_ptr<x11::X11ScreenCovers> covers;
        bool up = false;
        queue.sync([&] {
            covers = std::make_unique<x11::X11ScreenCovers>(queue);
            up = covers->cover(screens, nullptr);
            covers->hidePointer(true);
        });
        if (!up) return 1;
        std::cout << "covered" << std::endl;
        for (;;) ::pause();
    }
    return 2;
}
