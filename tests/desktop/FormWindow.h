#pragma once
// The form app (a small real Qt app with a menu bar, a sidebar, a field and a text area) on a test
// desktop, told what to do through its command pipe, with what it reports and what its fields hold.
//
// Threads: the test's, like the desktop's.

#include <optional>
#include <string>

#include "tests/desktop/CommandedApp.h"

namespace mirl::desktop {

class FormWindow : public CommandedApp {
  public:
    struct Contents {
        std::string field;
        std::string selected;  ///< Of the text area.
        int scroll = 0;        ///< The text area's vertical scroll position.
        std::string notes;
    };

    /// Starts the app as `appID` and waits for its window; throws when none comes.
    FormWindow(TestDesktop& desktop, const std::string& appID, const Environment& extra = {});

    Contents contents();
    /// Waits for a line of its own that starts with `prefix`, printed after the `after`th such line;
    /// gives the line.
    std::optional<std::string> waitForLine(const std::string& prefix, std::size_t after = 0,
                                           Duration timeout = 5s);
    /// How many of its lines start with `prefix` so far.
    std::size_t lines(const std::string& prefix) const;
};

}  // namespace mirl::desktop
