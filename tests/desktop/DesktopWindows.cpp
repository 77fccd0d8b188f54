// The desktop's windows as the window manager and the tray list them, and the selections that say
// which of its parts are up.

#include <algorithm>
#include <thread>

#include "tests/desktop/DesktopParts.h"

namespace mirl::desktop {

std::vector<ClientWindow> TestDesktop::windows() {
    std::vector<ClientWindow> found;
    // A window can close between the reading of the list and its description; it is then left out,
    // so the result may be shorter than the list.
    for (Window id : x_->property<unsigned long>(x_->root, "_NET_CLIENT_LIST", XA_WINDOW))
        if (auto window = x_->describe(id)) found.push_back(std::move(*window));
    return found;
}

std::optional<WindowId> TestDesktop::activeWindow() {
    auto active = x_->property<unsigned long>(x_->root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The property may be missing, or hold 0 when no window has the focus; both give nothing.
    if (active.empty() || active.front() == 0) return std::nullopt;
    return static_cast<WindowId>(active.front());
}

// Walks the whole window tree from the root, because a tray may put icons at any depth inside its
// own windows.
std::vector<ClientWindow> TestDesktop::trayIcons() {
    std::vector<ClientWindow> icons;
    Display* display = x_->display.get();
    const Atom embedInfo = x_->atom("_XEMBED_INFO");
    std::vector<Window> pending{x_->root};
    while (!pending.empty()) {
        Window window = pending.back(), root = 0, parent = 0, *children = nullptr;
        pending.pop_back();
        unsigned count = 0;
        // A window may have gone since its parent was queried; its branch is skipped and the walk
        // goes on.
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
        XPointer<Window> owned(children);
        // Children are queued before the window itself is judged, so icons inside plain containers
        // are still reached.
        pending.insert(pending.end(), children, children + count);
        int propertyCount = 0;
        XPointer<Atom> properties(XListProperties(display, window, &propertyCount));
        bool embedded = std::find(properties.get(), properties.get() + propertyCount, embedInfo) !=
                        properties.get() + propertyCount;
        if (!embedded || window == x_->root) continue;
        if (auto icon = x_->describe(window); icon && icon->viewable) icons.push_back(std::move(*icon));
    }
    return icons;
}

// Matches any part of a title, and looks at least once even when the timeout is zero.
std::optional<ClientWindow> TestDesktop::waitForWindow(std::string_view title, Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (auto& window : windows())
            if (window.viewable && window.title.find(title) != std::string::npos) return window;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<WindowId> TestDesktop::selectionOwner(const std::string& selection) {
    Window owner = XGetSelectionOwner(x_->display.get(), x_->atom(selection.c_str()));
    // Without this check None would become an optional holding 0, and hasCompositor() would be
    // true with no owner.
    if (owner == None) return std::nullopt;
    return owner;
}

std::optional<WindowId> TestDesktop::trayWindow() {
    // The selection is named per screen: on screen 0 it is _NET_SYSTEM_TRAY_S0.
    return selectionOwner("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x_->display.get())));
}

bool TestDesktop::hasCompositor() {
    return selectionOwner("_NET_WM_CM_S" + std::to_string(DefaultScreen(x_->display.get()))).has_value();
}

}  // namespace mirl::desktop
