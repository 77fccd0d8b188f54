#pragma once
// Shows or hides the sidebar of the shared app (its navigator, its tab column, its conversation
// list), for the apps that a fixed table knows by their app id, each with the method that toggles it:
// a menu item, a radio group of view items, a button in a vertical tab strip, the drag of a list's
// edge, or a key shortcut.
//
// Threads: `isSupported` on any thread (it reads only the table and the apps' trees); `perform` and
// `listWidth` on one thread at a time (the input queue; the developer mode's main thread), because
// `perform` remembers what it chose per process. `perform` blocks for up to about a second, and no
// longer than the first time-out for an app that does not answer.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/Clock.h"
#include "platform/Accessibility.h"
#include "platform/InputPoster.h"
#include "platform/WindowServer.h"

namespace mirl {

class SidebarCommand {
  public:
    struct Services {
        platform::Accessibility& accessibility;
        platform::WindowServer& windows;
        platform::InputPoster& poster;
        SleepFunction sleep;
    };

    /// Press a menu-bar item; the titles are alternatives, tried in order.
    struct Menu {
        std::vector<std::string> titles;
    };
    /// Like `Menu`, but offered only while the item titled `needs` exists and is checked.
    struct OptionalMenu {
        std::vector<std::string> titles;
        std::string needs;
    };
    /// A radio group of view items: one hides the sidebar, the others show it in different modes.
    struct Choice {
        std::string hide;
        std::vector<std::string> show;
    };
    /// A button in a vertical tab strip inside the window: `hide` collapses it, `show` (found while
    /// the pointer hovers over the collapsed strip) pins it.
    struct TabColumn {
        std::string hide;
        std::string show;
    };
    /// Drag the right edge of the element with this identifier.
    struct Divider {
        std::string list;
    };
    /// One key press.
    struct Shortcut {
        std::uint16_t keyCode = 0;
        KeyModifiers modifiers;
    };
    using Method = std::variant<Menu, OptionalMenu, Choice, TabColumn, Divider, Shortcut>;
    using Table = std::map<std::string, Method>;

    /// The apps of this desktop whose sidebar can be toggled, by app id.
    static const Table& table();

    /// `apps` outlives the command; only tests give another table than `table()`.
    explicit SidebarCommand(Services services, const Table& apps = table());

    /// Whether the sidebar button should be offered now.
    bool isSupported(std::int32_t pid) const;
    /// Says whether a key may go out now: the keyboard focus is in the app's window.
    using KeyCheck = std::function<bool()>;

    /// Toggles the sidebar; true when the action was carried out. `window` is the shared window's
    /// element, which the tab-column and divider methods need. A shortcut's key goes out only when
    /// `mayPressKey` allows it; X11 sends keys to the focus, whoever has it.
    bool perform(std::int32_t pid, const std::optional<platform::AccessibleElement>& window,
                 const KeyCheck& mayPressKey);
    /// The width in points of a divider app's list; nothing for every other app or without the list.
    std::optional<double> listWidth(std::int32_t pid, const platform::AccessibleElement& window) const;

  private:
    const Method* methodOf(std::int32_t pid) const;
    bool pressMenuItem(std::int32_t pid, const std::vector<std::string>& titles);
    bool pressChoice(std::int32_t pid, const Choice& choice);
    bool toggleTabColumn(std::int32_t pid, const TabColumn& column,
                         const platform::AccessibleElement& window);
    bool dragDivider(std::int32_t pid, const Divider& divider, const platform::AccessibleElement& window);
    /// Drags with the left button from one point to another in small steps, then puts the cursor back.
    void drag(Point from, Point to);

    Services services_;
    const Table& apps_;
    /// For a choice app: the show item that was checked when the sidebar was last hidden, by the hide
    /// title followed by the process id.
    std::map<std::string, std::string> chosen_;
    /// For a divider app: the widest list seen open, by process.
    std::map<std::int32_t, double> listWidths_;
};

}  // namespace mirl
