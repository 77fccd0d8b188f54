#pragma once
// The patch app (a small real X11 app whose every pixel is known) on a test desktop, told what to do
// through its command pipe: scroll, open a menu, resize, maximise, and write out what it drew.
//
// Threads: the test's, like the desktop's.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/Video.h"

namespace mirl::desktop {

class PatchWindow {
  public:
    /// Starts the app with a window of `title` and `size` ("WxH") and waits for the window; throws
    /// when none comes.
    PatchWindow(TestDesktop& desktop, const std::string& title, const std::string& size);

    const ClientWindow& window() const { return window_; }
    Process& process() { return *process_; }
    /// Sends one command line (see the app's own description).
    void command(const std::string& line);
    /// What the window shows now, exactly as the app drew it.
    RgbPicture picture();
    /// How often its size changed so far.
    int sizeChanges() const;
    /// Its client area now.
    ClientWindow now();

  private:
    TestDesktop& desktop_;
    std::filesystem::path commands_;
    Process* process_ = nullptr;
    ClientWindow window_;
    std::ofstream out_;
    int dumps_ = 0;
};

}  // namespace mirl::desktop
