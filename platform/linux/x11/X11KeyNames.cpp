#include "platform/linux/x11/X11KeyNames.h"

#include <limits>

namespace mirl::platform::x11 {

std::optional<std::string> X11KeyNames::nameOf(std::uint32_t scanCode) {
    if (scanCode > std::numeric_limits<Keycode>::max()) return std::nullopt;
    auto key = Keycode(scanCode);
    if (!setUp_) setUp_ = Keymap::setUp(x_->get());
    if (!setUp_) return std::nullopt;
    if (keymap_)
        if (auto name = keymap_->nameOf(key)) return std::string(*name);
    keymap_ = Keymap::read(x_->get());
    if (!keymap_) return std::nullopt;
    auto name = keymap_->nameOf(key);
    if (!name) return std::nullopt;
    return std::string(*name);
}

}  // namespace mirl::platform::x11
