// Holds what the privacy curtain holds on $DISPLAY, says so and waits to be killed: how a run that
// crashed leaves the person's screen and input.
//
//   curtain_probe block    takes the person's mouse and keyboard, then says "blocking"

#include <unistd.h>

#include <iostream>
#include <string_view>

#include "platform/linux/x11/X11InputGrab.h"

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
    return 2;
}
