/*
 * Reads elements through the accessibility interface and pairs them with what the window server
 * knows. The pairing takes a window's bounds and title from the server, then walks the process's
 * accessible windows for the best match. Lookups that fail come back as empty optionals, so
 * callers must test the result before using it.
 */
#include "MirlbeamHost/apps/AccessibleWindows.h"

#include <cmath>
#include <string>

#include "kit/base/Text.h"

namespace mirl {

namespace {

// Compares the four edges rather than the sizes. Borders of 30 points on both sides change the
// width by 60, yet each edge moves by only 30 and the frames still agree.
bool framesAgree(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < decorationTolerance && std::abs(a.y - b.y) < decorationTolerance &&
           std::abs(a.maxX() - b.maxX()) < decorationTolerance &&
           std::abs(a.maxY() - b.maxY()) < decorationTolerance;
}

}  // namespace

std::vector<platform::AccessibleElement> axChildren(platform::Accessibility& accessibility,
                                                    const platform::AccessibleElement& element) {
    return accessibility.children(element);
}

std::optional<Rect> axFrame(platform::Accessibility& accessibility,
                            const platform::AccessibleElement& element) {
    auto info = accessibility.info(element);
    return info ? info->frame : std::nullopt;
}

std::optional<platform::AccessibleElement> accessibleWindow(platform::Accessibility& accessibility,
                                                            platform::WindowServer& windowServer,
                                                            platform::WindowID windowID, std::int32_t pid) {
    auto bounds = windowServer.bounds(windowID, pid);
    if (!bounds) return std::nullopt;
    auto title = windowServer.title(windowID);
    std::optional<platform::AccessibleElement> byTitle;
    std::optional<platform::AccessibleElement> byFrame;
    for (const auto& window : accessibility.windows(pid)) {
        auto info = accessibility.info(window);
        if (!info) continue;
        // Without a title from the server this stays false, and the frame alone decides.
        bool sameTitle = title && sameCharacters(info->name, *title);
        bool sameFrame = info->frame && framesAgree(*info->frame, *bounds);
        // A match on both ends the search; the partial matches below keep only their first find,
        // as a later window may still match on both.
        if (sameTitle && sameFrame) return window;
        if (sameTitle && !byTitle) byTitle = window;
        if (sameFrame && !byFrame) byFrame = window;
    }
    return byTitle ? byTitle : byFrame;
}

std::optional<platform::AccessibleElement> largestWindow(platform::Accessibility& accessibility,
                                                         std::int32_t pid) {
    std::optional<platform::AccessibleElement> largest;
    double largestArea = 0;
    for (const auto& window : accessibility.windows(pid)) {
        auto frame = axFrame(accessibility, window);
        double area = frame ? frame->width * frame->height : 0;
        // The first window is taken whatever its area, so an app whose windows all lack frames
        // still gets one. The strict comparison keeps the earlier of two equal windows.
        if (!largest || area > largestArea) {
            largest = window;
            largestArea = area;
        }
    }
    return largest;
}

}  // namespace mirl
