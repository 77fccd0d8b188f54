#pragma once
// The keyboard map of the X server's core keyboard as it is at one moment, read through xkbcommon:
// which key carries a character at which level, where a key name or keysym sits, and which keycodes
// carry nothing and may lend themselves to characters the layout lacks.
//
// Threads: a map is read and used by one thread. Reading costs a few round trips; a map goes stale
// when the layout changes, which `KeymapWatch` tells. Reading fails (nothing)
// when the server has no XKB.

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace mirl::platform::x11 {

using Keycode = std::uint8_t;

/// A key and whether Shift must be held to reach the character on it.
struct KeyStroke {
    Keycode keycode = 0;
    bool shifted = false;
};

/// What locks and group the keyboard is in.
struct KeyboardState {
    std::uint32_t group = 0;
    bool capsLocked = false;
};

struct XkbContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbStateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

class Keymap {
  public:
    /// Prepares `connection` for XKB requests; false when the server lacks XKB.
    static bool setUp(xcb_connection_t* connection);
    /// The core keyboard's current map; nothing when it cannot be read.
    static std::optional<Keymap> read(xcb_connection_t* connection);

    /// The keyboard's effective group and whether Caps Lock is on; nothing when it cannot be read.
    std::optional<KeyboardState> state(xcb_connection_t* connection) const;

    /// The key that types `character` in `group` at its first or second level; nothing when that
    /// group has none. The keypad's keys are left out: what they type depends on Num Lock.
    std::optional<KeyStroke> strokeFor(char32_t character, std::uint32_t group) const;
    /// The key that types `character` at the first level of any group, `group` searched first.
    std::optional<Keycode> unshiftedKeyFor(char32_t character, std::uint32_t group) const;
    /// The key of that XKB name ("AB03"); nothing when the keyboard has no such key.
    std::optional<Keycode> keyNamed(std::string_view name) const;
    /// The first key whose first level in any group carries `keysym`.
    std::optional<Keycode> keyWithSymbol(xkb_keysym_t keysym) const;
    /// The XKB name of a key ("AB03").
    std::optional<std::string_view> nameOf(Keycode key) const;
    /// Keycodes that carry no symbol in any group, highest first.
    std::vector<Keycode> emptyKeys() const;

  private:
    Keymap() = default;
    /// The level's single symbol, or nothing for an empty level or one of several symbols.
    std::optional<xkb_keysym_t> symbolAt(Keycode key, std::uint32_t layout, std::uint32_t level) const;
    /// The group as this key sees it: groups beyond the key's own wrap around.
    std::optional<std::uint32_t> layoutOf(Keycode key, std::uint32_t group) const;

    std::unique_ptr<xkb_context, XkbContextFree> context_;
    std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap_;
    xkb_mod_mask_t shiftMask_ = 0;
};

/// The code points of valid UTF-8.
std::vector<char32_t> codePoints(std::string_view text);

}  // namespace mirl::platform::x11
