#pragma once
// Key codes on the wire name physical key positions, whatever the keyboard layout prints on them: 36
// is Return, 8 the key that carries C on a US layout. Both ends turn them into XKB key names (the
// layout-independent names of key positions, "RTRN", "AB03") and back through this one table.
//
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/wire/Input.h"

namespace mirl::KeyCodes {

/// The XKB name of the key at a wire code's position; nothing for a code no key has.
std::optional<std::string_view> xkbName(std::uint16_t wireCode);

/// The wire code of the key position with this XKB name; nothing for a position the wire has no code for.
std::optional<std::uint16_t> wireCode(std::string_view xkbName);

/// The wire code of one of the special keys (Return 36, Delete 51, Escape 53, Tab 48, the arrows
/// 123 to 126).
std::uint16_t wireCode(SpecialKey key);

}  // namespace mirl::KeyCodes
