// The methods that work through the pointer: hovering a collapsed tab strip until its pin button
// shows, and dragging the edge of a list. Each puts the cursor back where the person left it.

#include <cmath>

#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "MirlbeamHost/input/SidebarCommand.h"
#include "MirlbeamHost/input/SidebarSearch.h"

namespace mirl {

namespace {

/// A collapsed strip shows its pin button only while hovered; it is looked for after each hover.
constexpr int hoverTries = 12;
constexpr auto hoverDelay = 100ms;

/// A list narrower than this many points is closed, or too narrow to be of use.
constexpr double narrowestOpenList = 160;
/// The width a list is opened to when none was seen before.
constexpr double defaultListWidth = 320;
/// Widths tried after the remembered one, should the app refuse it.
constexpr double fallbackListWidths[] = {340, 300, 260, 220};
/// A list is closed by dragging its edge this close to the window's left edge.
constexpr double closedListWidth = 40;
/// An open list takes at most this share of its window.
constexpr double widestListShare = 0.8;
/// The list's width must change by more than this many points for a drag to count.
constexpr double listWidthChange = 20;
constexpr auto settleDelay = 250ms;

constexpr int dragSteps = 12;
constexpr auto dragStepDelay = 12ms;
/// Given to the app between the hover and the press, so that it sees the pointer over the edge.
constexpr auto dragHoverDelay = 60ms;

}  // namespace

bool SidebarCommand::toggleTabColumn(std::int32_t pid, const TabColumn& column,
                                     const platform::AccessibleElement& window) {
    auto& accessibility = services_.accessibility;
    auto strip = sidebar::verticalTabStrip(accessibility, window, sidebar::tabStripDepth);
    if (!strip) return false;
    if (auto hide = sidebar::button(accessibility, column.hide, window, sidebar::tabStripDepth)) {
        return accessibility.press(*hide);
    }
    // Collapsed: the strip opens while the pointer rests on it. Every second hover is one point to the
    // right, so that each one is a motion that the app sees.
    auto& poster = services_.poster;
    auto cursor = poster.cursorPosition();
    for (int hover = 0; hover < hoverTries; ++hover) {
        poster.moveCursor({strip->midX() + double(hover % 2), strip->midY()});
        services_.sleep(hoverDelay);
        if (auto show = sidebar::button(accessibility, column.show, window, sidebar::tabStripDepth)) {
            bool pressed = accessibility.press(*show);
            if (cursor) poster.moveCursor(*cursor);
            return pressed;
        }
        // An app that stopped answering shows no button however long the pointer rests.
        if (!accessibility.isAnswering(pid)) break;
    }
    if (cursor) poster.moveCursor(*cursor);
    return false;
}

bool SidebarCommand::dragDivider(std::int32_t pid, const Divider& divider,
                                 const platform::AccessibleElement& window) {
    auto& accessibility = services_.accessibility;
    auto windowFrame = axFrame(accessibility, window);
    auto list = sidebar::element(accessibility, divider.list, window, sidebar::listDepth);
    auto listFrame = list ? axFrame(accessibility, *list) : std::nullopt;
    if (!windowFrame || !listFrame) return false;

    double width = listFrame->width;
    double widest = widestListShare * windowFrame->width;
    std::vector<double> targets;
    if (width < narrowestOpenList) {
        auto remembered = listWidths_.find(pid);
        double reopen = remembered == listWidths_.end() ? defaultListWidth : remembered->second;
        if (reopen < widest) targets.push_back(reopen);
        for (double fallback : fallbackListWidths) {
            if (widest > fallback) targets.push_back(fallback);
        }
    } else {
        auto& remembered = listWidths_[pid];
        remembered = std::max(remembered, width);
        targets.push_back(closedListWidth);
    }

    for (double target : targets) {
        auto before = axFrame(accessibility, *list);
        if (!before) return false;
        drag({before->maxX(), windowFrame->midY()}, {windowFrame->minX() + target, windowFrame->midY()});
        services_.sleep(settleDelay);
        auto after = axFrame(accessibility, *list);
        if (after && std::abs(after->width - width) > listWidthChange) return true;
    }
    return false;
}

void SidebarCommand::drag(Point from, Point to) {
    auto& poster = services_.poster;
    auto cursor = poster.cursorPosition();
    poster.moveCursor(from);
    services_.sleep(dragStepDelay);
    services_.sleep(dragHoverDelay);
    poster.pressButton(platform::MouseButton::left, from);
    services_.sleep(dragStepDelay);
    for (int step = 1; step <= dragSteps; ++step) {
        poster.moveCursor({from.x + (to.x - from.x) * step / dragSteps, from.y});
        services_.sleep(dragStepDelay);
    }
    poster.releaseButton(platform::MouseButton::left, to);
    services_.sleep(dragStepDelay);
    if (cursor) poster.moveCursor(*cursor);
}

}  // namespace mirl
