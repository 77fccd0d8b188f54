#pragma once
// What apps tell assistive technologies about themselves: their windows, menus and controls as trees
// of elements, which element has the keyboard focus, where its text caret is, and the pressing of a
// menu item or button. Window frames, raising and minimising come from the window server instead, so
// that they also work for apps that describe nothing.
//
// Coordinates are global points, as in `WindowServer.h`.
//
// Threads: any; each thread has its own connection to the accessibility bus. Every call waits at most
// half a second for the app, and an element that is gone, an app that does not answer or an attribute
// it lacks is an absent answer, never an error. An app that let one call time out is not waited for
// again on that thread until it has answered.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"

namespace mirl::platform {

/// One element of an app's tree. A plain handle: copying it asks nothing, and it may outlive the
/// element, which then gives absent answers.
struct AccessibleElement {
    std::string bus;
    std::string path;
    bool operator==(const AccessibleElement&) const = default;
};

/// The roles that the host's rules look at; every other role is `other`.
enum class AccessibleRole : std::uint8_t {
    other,
    application,
    window,  ///< A top-level window or dialog.
    menuBar,
    menu,
    menuItem,  ///< Also check and radio items.
    button,
    menuButton,  ///< A button that opens a menu.
    checkBox,
    popUpButton,  ///< A combo box that only offers choices.
    comboBox,     ///< A combo box that also takes text.
    textField,    ///< One line of text, password fields included.
    textArea,     ///< Several lines of text.
    searchField,
    splitter,
    tabGroup,  ///< A strip of tabs.
    webArea,   ///< A web page's document.
};

/// What an element says of itself.
struct AccessibleInfo {
    AccessibleRole role = AccessibleRole::other;
    /// The toolkit's own name of the role ("push button"), as the developer dumps show it.
    std::string roleName{};
    /// Its title or label; empty when it has none.
    std::string name{};
    std::string description{};
    /// The toolkit's identifier of the element; nothing when it has none.
    std::optional<std::string> identifier{};
    /// Its tooltip or help text; empty when it has none.
    std::string help{};
    std::optional<Rect> frame{};
    bool isEnabled = false;
    /// A ticked menu item or check box, or the chosen radio item.
    bool isChecked = false;
    /// Its text or value can be changed.
    bool isEditable = false;
    /// The key of a menu item's shortcut as the toolkit writes it ("C", "F5"), and the modifiers held
    /// with it; empty and none when it has no shortcut.
    std::string shortcutKey{};
    std::uint8_t shortcutModifiers = 0;  ///< `KeyModifiers` bits.
};

/// The value of a splitter or slider.
struct AccessibleValue {
    double current = 0;
    std::optional<double> minimum{};
    std::optional<double> maximum{};
    bool isSettable = false;
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    /// False while the app of a process has let a call time out and has not answered since. Calls
    /// to it meanwhile give absent answers at once rather than wait again, so a caller that would
    /// look again and again for something (a menu that fills in late) can stop.
    virtual bool isAnswering(std::int32_t pid) = 0;
    /// The app of a process; nothing when it describes itself to no one.
    virtual std::optional<AccessibleElement> application(std::int32_t pid) = 0;
    /// The app's top-level windows and dialogs, in the app's order.
    virtual std::vector<AccessibleElement> windows(std::int32_t pid) = 0;
    /// The menu bar of the app's active window, else of its first window that has one.
    virtual std::optional<AccessibleElement> menuBar(std::int32_t pid) = 0;
    /// The element of the app that has the keyboard focus.
    virtual std::optional<AccessibleElement> focusedElement(std::int32_t pid) = 0;

    /// In the element's order; empty when it has none or is gone.
    virtual std::vector<AccessibleElement> children(const AccessibleElement& element) = 0;
    virtual std::optional<AccessibleInfo> info(const AccessibleElement& element) = 0;
    /// The text caret's rectangle, or the selection's; nothing when the element has no text or no
    /// caret, or the app gives no usable rectangle.
    virtual std::optional<Rect> caretBounds(const AccessibleElement& element) = 0;
    virtual std::optional<AccessibleValue> value(const AccessibleElement& element) = 0;
    /// Performs the element's first action (presses a button, chooses a menu item, also while its
    /// menu is closed); false when it has none or the app refused.
    virtual bool press(const AccessibleElement& element) = 0;
};

}  // namespace mirl::platform
