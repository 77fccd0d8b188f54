#pragma once
// The form app (a small real Qt app with a menu bar, a sidebar, a field and a text area) on a test
// desktop, told what to do through its command pipe, with what it reports and what its fields hold.
//
// Threads: the test's, like the desktop's.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {

class FormWindow {
  public:
    struct Contents {
        std::string field;
        std::string selected;  ///< Of the text area.
        int scroll = 0;        ///< The text area's vertical scroll position.
        std::string notes;
    };

    /// Starts the app as `appID` and waits for its window; throws when none comes.
    FormWindow(TestDesktop& desktop, const std::string& appID, const Environment& extra = {});

    const ClientWindow& window() const { return window_; }
    Process& process() { return *process_; }
    void command(const std::string& line);
    Contents contents();
    /// Its client area now.
    ClientWindow now();
    /// Waits for a line of its own that starts with `prefix`, printed after the `after`th such line;
    /// gives the line.
    std::optional<std::string> waitForLine(const std::string& prefix, std::size_t after = 0,
                                           Duration timeout = 5s);
    /// How many of its lines start with `prefix` so far.
    std::size_t lines(const std::string& prefix) const;

  private:
    TestDesktop& desktop_;
    std::filesystem::path commands_;
    Process* process_ = nullptr;
    ClientWindow window_;
    std::ofstream out_;
    int dumps_ = 0;
};

}  // namespace mirl::desktop
