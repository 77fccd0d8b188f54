#pragma once
// Whether an X server can capture windows at all: the extensions the capture needs, and a server of
// an X11 session rather than XWayland's, whose windows are not all its own.
//
// Threads: any; each call makes one or a few round trips to the server and fails with a sentence.

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace mirl::platform::x11 {

/// The sentence for the first extension that the capture needs and `connection`'s server lacks;
/// nothing when it has them all.
std::optional<std::string> missingExtension(xcb_connection_t* connection);

/// Why windows of `display` cannot be captured at all: an extension the capture needs is missing, or
/// the server is XWayland's, whose windows are not all its own; nothing when they can.
std::optional<std::string> captureProblem(const std::string& display);

}  // namespace mirl::platform::x11
