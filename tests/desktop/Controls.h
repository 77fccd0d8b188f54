#pragma once
// What the person at a desktop sees of one program's windows, read as a screen reader reads it: the
// controls by their accessible names, with their frames on the screen, through that desktop's own
// accessibility bus. A Qt program describes itself only when started with
// `QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1` (`accessibleEnvironment()`).
//
// Several desktops, each with its own buses, are read side by side: each `Controls` asks on a thread of
// its own, which took its desktop's session bus when it started.
//
// Threads: made, used and destroyed on the test's thread; each call blocks until its answer, at most
// its timeout. A control that never shows is an absent answer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/Accessibility.h"
#include "tests/desktop/Process.h"

namespace mirl::desktop {

class Person;
class TestDesktop;

/// The environment under which a Qt program describes itself on the accessibility bus.
Environment accessibleEnvironment();

class Controls {
  public:
    Controls(TestDesktop& desktop, int pid);
    ~Controls();
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    /// The frame of the first showing element of the program's windows named `name`, once there is
    /// one.
    std::optional<Rect> frame(std::string_view name, Duration timeout = 10s);
    /// The name of the first showing element whose name contains `part`, as a label's text is
    /// read.
    std::optional<std::string> nameContaining(std::string_view part, Duration timeout = 10s);
    /// The frames of every showing element named `name`, in the order of the windows' trees; asks
    /// once.
    std::vector<Rect> frames(std::string_view name);
    /// Clicks the middle of the element named `name` with the person's mouse; false when it never
    /// showed.
    bool click(Person& person, std::string_view name, Duration timeout = 10s);
    /// Clicks the element named `name` and waits until the program's window has the keyboard, as a
    /// person looks for the caret before typing; false when it never showed or the window never
    /// became the active one.
    bool focus(Person& person, std::string_view name, Duration timeout = 10s);
    /// Does the first action of the element named `name` in `role` (a check box's "Toggle", a button's
    /// or a row's "Press"), as a screen reader or voice control does it, with no pointer or key; false
    /// when none showed or the program refused.
    bool act(std::string_view name, platform::AccessibleRole role, Duration timeout = 10s);
    /// Whether the element named `name` in `role` is checked; nothing when none showed.
    std::optional<bool> isChecked(std::string_view name, platform::AccessibleRole role,
                                  Duration timeout = 10s);
    /// Whether it can be worked; nothing when none showed.
    std::optional<bool> isEnabled(std::string_view name, platform::AccessibleRole role,
                                  Duration timeout = 10s);
    /// Every name of the program's windows, one a line with its role, for failure messages.
    std::string dump();

    /// An element found by its name.
    struct Found {
        std::string name;
        Rect frame;
    };

  private:
    struct Reader;
    std::optional<Found> find(const std::function<bool(const std::string&)>& matches, Duration timeout);
    /// Asks `question` of the first element named `name` in `role`, shown or not, once there is one.
    template <class Answer>
    std::optional<Answer> askOf(
        std::string_view name, platform::AccessibleRole role, Duration timeout,
        const std::function<Answer(platform::Accessibility&, const platform::AccessibleElement&,
                                   const platform::AccessibleInfo&)>& question);

    TestDesktop& desktop_;
    std::unique_ptr<Reader> reader_;
    int pid_;
};

}  // namespace mirl::desktop
