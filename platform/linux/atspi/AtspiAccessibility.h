#pragma once
// Apps' accessibility trees, read from the accessibility bus (AT-SPI over D-Bus) with sd-bus.
//
// An app is found by its process: the registry lists the apps' connections, and the bus tells whose
// process each is. The focused element is found by a walk through the active window that skips
// everything not showing, so closed menus and hidden pages cost nothing.
//
// While the object lives, the session's accessibility switch is on, so that Qt apps describe
// themselves too; see `StatusSwitch`.
//
// Threads: any, as `Accessibility` says; each thread has its own connection, made on its first call.
// Every call waits at most half a second for an app, and a request gives up at its first call that
// timed out. The constructor and destructor may wait a few seconds for the session bus.

#include "platform/Accessibility.h"
#include "platform/linux/atspi/AtspiStatusSwitch.h"

namespace mirl::platform {

class AtspiAccessibility final : public Accessibility {
  public:
    /// `scale` is the desktop's pixels per point, by which the apps' pixel rectangles are divided.
    explicit AtspiAccessibility(double scale);

    bool isAnswering(std::int32_t pid) override;
    std::optional<AccessibleElement> application(std::int32_t pid) override;
    std::vector<AccessibleElement> windows(std::int32_t pid) override;
    std::optional<AccessibleElement> menuBar(std::int32_t pid) override;
    std::optional<AccessibleElement> focusedElement(std::int32_t pid) override;

    std::vector<AccessibleElement> children(const AccessibleElement& element) override;
    /// The identifier is the toolkit's accessible id (Qt's object name), nothing when it is empty; the
    /// help text is always empty, as the bus carries none.
    std::optional<AccessibleInfo> info(const AccessibleElement& element) override;
    /// A caret is one pixel wide, at the left edge of the character after it.
    std::optional<Rect> caretBounds(const AccessibleElement& element) override;
    /// Settable when the element is enabled, has a range and is no progress indicator.
    std::optional<AccessibleValue> value(const AccessibleElement& element) override;
    bool press(const AccessibleElement& element) override;

  private:
    double scale_;
    atspi::StatusSwitch switch_;
};

}  // namespace mirl::platform
