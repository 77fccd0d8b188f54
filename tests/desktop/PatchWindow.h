#pragma once
// The patch app (a small real X11 app whose every pixel is known) on a test desktop, told what to do
// through its command pipe: scroll, open a menu, resize, maximise, and write out what it drew.
//
// Threads: the test's, like the desktop's.

#include <string>

#include "tests/desktop/CommandedApp.h"
#include "tests/desktop/Video.h"

namespace mirl::desktop {

class PatchWindow : public CommandedApp {
  public:
    /// Starts the app with a window of `title` and `size` ("WxH") and waits for the window; throws
    /// when none comes.
    PatchWindow(TestDesktop& desktop, const std::string& title, const std::string& size);

    /// What the window shows now, exactly as the app drew it.
    RgbPicture picture();
    /// How often its size changed so far.
    int sizeChanges() const;
};

}  // namespace mirl::desktop
