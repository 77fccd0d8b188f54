#pragma once
// Keeps the keyboard map between calls and reads it again only once the server says that it changed:
// a new layout, a new keyboard or keys remapped, by anyone including ourselves. Reading a map costs
// several round trips and the compiling of it, far more than posting a key.
//
// The server's notes arrive on a connection of its own, so that they reach no one else's queue; they
// are read without waiting, and the server has sent them before it answers whoever made the change.
//
// Threads: one at a time.

#include <optional>
#include <string>

#include "platform/linux/x11/Keymap.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

class KeymapWatch {
  public:
    /// Watches the keyboard of `display` (":N"; `$DISPLAY` when empty). Without a server, or when its
    /// XKB cannot be watched, every call reads the map afresh.
    explicit KeymapWatch(const std::string& display);

    /// The current map, read through `connection` when it changed since the last call; nothing when it
    /// cannot be read.
    const Keymap* current(xcb_connection_t* connection);

  private:
    /// Whether the server sent any note since the last look, or cannot send them.
    bool changed();

    Connection connection_;
    std::optional<Keymap> keymap_;
};

}  // namespace mirl::platform::x11
