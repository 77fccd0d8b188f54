/*
 * Finds windows by asking the window server alone, without the accessibility interface. Both
 * `axWindow` overloads walk the process's window list and compare frames within a small tolerance;
 * one starts from a window id, the other from a known frame and perhaps a title. A result
 * describes the moment of the call, since the window may move or close right after.
 */
#include "MirlbeamHost/apps/WindowLookup.h"

#include <algorithm>
#include <cmath>

#include "kit/base/Text.h"

namespace mirl {

// The comparisons are strict: a difference of 1.9 matches, one of 2 does not. Position and size
// are tested separately, so the right edges may lie almost 4 points apart.
bool framesMatch(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < frameMatchTolerance && std::abs(a.y - b.y) < frameMatchTolerance &&
           std::abs(a.width - b.width) < frameMatchTolerance &&
           std::abs(a.height - b.height) < frameMatchTolerance;
}

std::optional<Rect> axFrame(platform::WindowServer& server, platform::WindowID window) {
    return server.bounds(window);
}

std::vector<platform::WindowID> axWindows(platform::WindowServer& server, std::int32_t pid) {
    return server.windowsOf(pid);
}

std::optional<platform::WindowID> axWindow(platform::WindowServer& server, platform::WindowID window,
                                           std::int32_t pid) {
    // An id found in the process's own list is returned without any look at its frame.
    auto windows = axWindows(server, pid);
    if (std::ranges::find(windows, window) != windows.end()) return window;
    // The window server may list a window under another process than the one that drew it (a
    // helper process, a re-parented client): fall back to the frame it has for this process.
    auto bounds = server.bounds(window, pid);
    // Without bounds under this process there is nothing to compare, so the search ends here.
    if (!bounds) return std::nullopt;
    for (auto candidate : axWindows(server, pid)) {
        auto frame = axFrame(server, candidate);
        if (frame && framesMatch(*frame, *bounds)) return candidate;
    }
    return std::nullopt;
}

std::optional<platform::WindowID> axWindow(platform::WindowServer& server, std::int32_t pid,
                                           const Rect& frame, const std::optional<std::string>& title) {
    std::vector<platform::WindowID> matching;
    for (auto candidate : axWindows(server, pid)) {
        auto candidateFrame = axFrame(server, candidate);
        if (candidateFrame && framesMatch(*candidateFrame, frame)) matching.push_back(candidate);
    }
    if (matching.empty()) return std::nullopt;
    // The title only chooses among windows whose frame already fits. When none bears it, the first
    // of them is still returned, so a changed title does not lose the window.
    if (title) {
        for (auto candidate : matching) {
            auto candidateTitle = server.title(candidate);
            if (candidateTitle && sameCharacters(*candidateTitle, *title)) return candidate;
        }
    }
    return matching.front();
}

bool axBool(platform::WindowServer& server, WindowFlag flag, platform::WindowID window) {
    switch (flag) {
        case WindowFlag::minimised:
            return server.isMinimised(window);
        case WindowFlag::fullScreen:
            return server.isFullScreen(window);
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

}  // namespace mirl
