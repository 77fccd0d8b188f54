#include "tests/desktop/PatchWindow.h"

namespace mirl::desktop {

PatchWindow::PatchWindow(TestDesktop& desktop, const std::string& title, const std::string& size)
    : CommandedApp(desktop, "patch app", title, {MIRL_PATCH_APP, title, size}, title) {}

RgbPicture PatchWindow::picture() {
    // Named after the window too: another window of the app on the desktop dumps its own.
    auto file =
        desktop_.folder() / ("dump-" + std::to_string(window().id) + "-" + std::to_string(++dumps_) + ".ppm");
    dump(file, 2s);
    return readPicture(file);
}

int PatchWindow::sizeChanges() const {
    auto text = process().output();
    int count = 0;
    for (std::size_t at = 0; (at = text.find("size ", at)) != std::string::npos; ++at) ++count;
    return count;
}

}  // namespace mirl::desktop
