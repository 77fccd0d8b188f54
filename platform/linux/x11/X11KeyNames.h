#pragma once
// Key names from the X server's keyboard map, read through xkbcommon on first use. A key's name
// follows its keycode, not the layout, so switching layouts keeps the map valid; a new keyboard with
// other keycodes is read again when a code has no name.
//
// Threads: one (the main thread). Nothing when the server has no XKB.

#include <memory>
#include <optional>

#include "platform/KeyNames.h"
#include "platform/linux/x11/Keymap.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11KeyNames final : public KeyNames {
  public:
    explicit X11KeyNames(std::shared_ptr<XcbConnection> connection) : x_(std::move(connection)) {}

    std::optional<std::string> nameOf(std::uint32_t scanCode) override;

  private:
    std::shared_ptr<XcbConnection> x_;
    bool setUp_ = false;
    std::optional<Keymap> keymap_;
};

}  // namespace mirl::platform::x11
