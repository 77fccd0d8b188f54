#pragma once
// Finding a window by what is known of it: its id, its process, or its frame and title. On X11 the
// handle through which a window is measured, raised and minimised is its id on the window server.
//
// Threads: any. Each call asks the window server afresh and keeps nothing. A window that is gone,
// or belongs to another process, is simply not found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/WindowServer.h"

namespace mirl {

enum class WindowFlag : std::uint8_t { minimised, fullScreen };

/// Two frames match when their x, y, width and height each differ by less than this many points.
constexpr double frameMatchTolerance = 2;

bool framesMatch(const Rect& a, const Rect& b);

/// The window's frame now.
std::optional<Rect> axFrame(platform::WindowServer& server, platform::WindowID window);
/// The process's windows, in the order the window server gives them.
std::vector<platform::WindowID> axWindows(platform::WindowServer& server, std::int32_t pid);
/// The window of the process with this id: by id first, else the process's first window whose frame
/// matches the window's bounds as that process owns it.
std::optional<platform::WindowID> axWindow(platform::WindowServer& server, platform::WindowID window,
                                           std::int32_t pid);
/// A window of the process by frame and, among those with that frame, by title; else the first.
std::optional<platform::WindowID> axWindow(platform::WindowServer& server, std::int32_t pid,
                                           const Rect& frame, const std::optional<std::string>& title);
/// False also when the window is gone.
bool axBool(platform::WindowServer& server, WindowFlag flag, platform::WindowID window);

}  // namespace mirl
