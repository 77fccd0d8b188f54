#include "platform/linux/atspi/AtspiAccessibility.h"

#include <deque>
#include <utility>

#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/atspi/AtspiDetails.h"
#include "platform/linux/atspi/AtspiRoles.h"

namespace mirl::platform {
namespace {

using atspi::has;
using atspi::Round;
namespace state = atspi::state;

/// The registry's root, whose children are the apps.
AccessibleElement registryRoot() {
    return {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
}
/// How deep below a window its menu bar may lie (GTK puts it in a box, Qt directly in the window).
constexpr int menuBarDepth = 3;
/// Containers of many items (lists, tables) give the focus to one of them in a way of their own; the
/// walk takes the container and does not go through the items.
constexpr unsigned managesDescendantsState = 31;

std::optional<AccessibleElement> findApplication(Round& round, std::int32_t pid) {
    for (const auto& app : round.children(registryRoot())) {
        if (!round.isAlive()) break;
        if (round.processOf(app.bus) == pid) return app;
    }
    return std::nullopt;
}

std::vector<AccessibleElement> findWindows(Round& round, std::int32_t pid) {
    std::vector<AccessibleElement> windows;
    auto app = findApplication(round, pid);
    if (!app) return windows;
    for (auto& child : round.children(*app)) {
        auto number = round.role(child);
        if (number && atspi::isTopLevelWindow(*number)) windows.push_back(std::move(child));
    }
    return windows;
}

/// The windows with the active one first, else in the app's order.
std::vector<AccessibleElement> activeFirst(Round& round, std::vector<AccessibleElement> windows) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto states = round.states(windows[i]);
        if (states && has(*states, state::active)) {
            std::rotate(windows.begin(), windows.begin() + std::ptrdiff_t(i),
                        windows.begin() + std::ptrdiff_t(i + 1));
            break;
        }
    }
    return windows;
}

/// Breadth first, so that a window's own menu bar is found before one deep inside it.
std::optional<AccessibleElement> findMenuBar(Round& round, const AccessibleElement& window) {
    std::deque<std::pair<AccessibleElement, int>> pending{{window, 0}};
    while (!pending.empty() && round.isAlive()) {
        auto [element, depth] = std::move(pending.front());
        pending.pop_front();
        if (round.role(element) == atspi::role::menuBar) return element;
        if (depth == menuBarDepth) continue;
        for (auto& child : round.children(element)) pending.emplace_back(std::move(child), depth + 1);
    }
    return std::nullopt;
}

/// Depth first through what is showing.
std::optional<AccessibleElement> findFocused(Round& round, const AccessibleElement& element) {
    auto states = round.states(element);
    if (!states || !has(*states, state::showing)) return std::nullopt;
    if (has(*states, state::focused)) return element;
    if (has(*states, managesDescendantsState)) return std::nullopt;
    for (const auto& child : round.children(element)) {
        if (!round.isAlive()) break;
        if (auto found = findFocused(round, child)) return found;
    }
    return std::nullopt;
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(double scale) : scale_(scale > 0 ? scale : 1) {}

bool AtspiAccessibility::isAnswering(std::int32_t pid) {
    Round round;
    // Asked before every key action: finding the app takes a call per app on the bus, which only a
    // thread that has a silent app needs to make.
    if (!round.anySilent()) return true;
    auto app = findApplication(round, pid);
    return !app || !round.isSilent(app->bus);
}

std::optional<AccessibleElement> AtspiAccessibility::application(std::int32_t pid) {
    Round round;
    return findApplication(round, pid);
}

std::vector<AccessibleElement> AtspiAccessibility::windows(std::int32_t pid) {
    Round round;
    return findWindows(round, pid);
}

std::optional<AccessibleElement> AtspiAccessibility::menuBar(std::int32_t pid) {
    Round round;
    for (const auto& window : activeFirst(round, findWindows(round, pid)))
        if (auto bar = findMenuBar(round, window)) return bar;
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement(std::int32_t pid) {
    Round round;
    for (const auto& window : activeFirst(round, findWindows(round, pid)))
        if (auto focused = findFocused(round, window)) return focused;
    return std::nullopt;
}

std::vector<AccessibleElement> AtspiAccessibility::children(const AccessibleElement& element) {
    Round round;
    return round.children(element);
}

std::optional<AccessibleInfo> AtspiAccessibility::info(const AccessibleElement& element) {
    Round round;
    return atspi::readInfo(round, element, scale_);
}

std::optional<Rect> AtspiAccessibility::caretBounds(const AccessibleElement& element) {
    Round round;
    return atspi::readCaret(round, element, scale_);
}

std::optional<AccessibleValue> AtspiAccessibility::value(const AccessibleElement& element) {
    Round round;
    return atspi::readValue(round, element);
}

bool AtspiAccessibility::press(const AccessibleElement& element) {
    Round round;
    auto reply = round.call(element, "org.a11y.atspi.Action", "DoAction", "i", 0);
    int done = 0;
    return reply && sd_bus_message_read(reply.get(), "b", &done) > 0 && done != 0;
}

}  // namespace mirl::platform
