#pragma once
// The scene that the speed table measures: the host program on its desktop with two windows of dense
// text, 1280x800 and 2000x1600, each numbering its pictures; the viewer program on a second host's
// desktop, paired through its windows as a person pairs it, with a tab for each window. The viewer's
// view is sized so that the 1280x800 window shows pixel for pixel; the 2000x1600 one is fitted to it.
//
// Threads: the bench's. Starting throws `std::runtime_error` with what the programs showed when a step
// fails.

#include <memory>
#include <optional>
#include <string>

#include "bench/Measure.h"
#include "bench/ViewerScreen.h"
#include "tests/desktop/Controls.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/ViewerHosts.h"

namespace mirl::bench {

/// One of the host's windows.
struct TextWindow {
    desktop::PatchWindow& app;
    int width, height;
    int firstStamp;  ///< Its pictures are numbered from here; the two ranges never meet.
    /// The number the window itself shows now, on the host's X server.
    std::unique_ptr<WindowStamp> drawn;

    std::string size() const { return std::to_string(width) + "x" + std::to_string(height); }
    bool owns(int stamp) const { return stamp >= firstStamp && stamp < firstStamp + 20000; }
};

class TwoPrograms {
  public:
    /// The host's desktop with its two windows; the programs are not started yet.
    TwoPrograms();

    /// Starts both programs, pairs them and opens both windows as tabs, the 1280x800 one showing.
    void start();
    /// The person clicks the tab of `window` in the viewer (as the pointer lies on it already); gives
    /// when the press went.
    Clock::time_point clickTab(const TextWindow& window);
    /// The person clicks the middle of the view, so that keys go to the window it shows.
    void focusView();
    /// Where `window`'s picture shows on the viewer's screen.
    Rect content(const TextWindow& window) const { return fitted(view_, window.width, window.height); }
    /// `window`'s number as the viewer shows it now.
    std::optional<int> stamp(const TextWindow& window) {
        return screen.stamp(content(window), window.width, window.height);
    }
    /// Waits until the viewer shows `window`'s picture numbered `at` or later; false after `patience`.
    bool waitForStamp(const TextWindow& window, int at, Duration patience = 10s);

    desktop::Process& hostProgram() const { return *host_; }
    desktop::Process& viewerProgram() const { return *viewer_; }
    desktop::Person& person() { return *person_; }

    desktop::ViewerHosts hosts;
    desktop::PatchWindow smallApp{hosts.host, "Text 1280x800", "1280x800"};
    desktop::PatchWindow bigApp{hosts.host, "Text 2000x1600", "2000x1600"};
    TextWindow small{smallApp, 1280, 800, 0, nullptr};
    TextWindow big{bigApp, 2000, 1600, 40000, nullptr};
    ViewerScreen screen{hosts.viewer.displayName()};

  private:
    void openFirstTab();
    void addSecondTab();
    void fitTheView();
    std::string fail(const std::string& step);

    desktop::Process* host_ = nullptr;
    desktop::Process* viewer_ = nullptr;
    std::optional<desktop::Controls> controls_;
    std::optional<desktop::Person> person_;
    std::string hostName_;
    Rect view_;
    Rect tabs_[2];
};

}  // namespace mirl::bench
