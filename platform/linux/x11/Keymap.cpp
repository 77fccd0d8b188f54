#include "platform/linux/x11/Keymap.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <string>

namespace mirl::platform::x11 {

namespace {

/// The two levels reached with nothing held and with Shift.
constexpr std::uint32_t levelsTyped = 2;
/// Enough masks for any key type's level.
constexpr std::size_t masksPerLevel = 8;

bool isKeypadSymbol(xkb_keysym_t keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

}  // namespace

bool Keymap::setUp(xcb_connection_t* connection) {
    return xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                       XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                       nullptr, nullptr, nullptr, nullptr) == 1;
}

std::optional<Keymap> Keymap::read(xcb_connection_t* connection) {
    Keymap map;
    map.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!map.context_) return std::nullopt;
    std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return std::nullopt;
    map.keymap_.reset(
        xkb_x11_keymap_new_from_device(map.context_.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!map.keymap_) return std::nullopt;
    xkb_mod_index_t shift = xkb_keymap_mod_get_index(map.keymap_.get(), XKB_MOD_NAME_SHIFT);
    if (shift != XKB_MOD_INVALID) map.shiftMask_ = xkb_mod_mask_t{1} << shift;
    return map;
}

std::optional<KeyboardState> Keymap::state(xcb_connection_t* connection) const {
    std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return std::nullopt;
    std::unique_ptr<xkb_state, XkbStateFree> state{
        xkb_x11_state_new_from_device(keymap_.get(), connection, device)};
    if (!state) return std::nullopt;
    return KeyboardState{
        xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE),
        xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) == 1};
}

std::optional<std::uint32_t> Keymap::layoutOf(Keycode key, std::uint32_t group) const {
    std::uint32_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), key);
    if (layouts == 0) return std::nullopt;
    return group % layouts;
}

std::optional<xkb_keysym_t> Keymap::symbolAt(Keycode key, std::uint32_t layout, std::uint32_t level) const {
    const xkb_keysym_t* symbols = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_.get(), key, layout, level, &symbols) != 1)
        return std::nullopt;
    return symbols[0];
}

std::optional<KeyStroke> Keymap::strokeFor(char32_t character, std::uint32_t group) const {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_.get());
         key <= xkb_keymap_max_keycode(keymap_.get()); ++key) {
        auto layout = layoutOf(static_cast<Keycode>(key), group);
        if (!layout) continue;
        for (std::uint32_t level = 0; level < levelsTyped; ++level) {
            auto symbol = symbolAt(static_cast<Keycode>(key), *layout, level);
            if (!symbol || isKeypadSymbol(*symbol) || xkb_keysym_to_utf32(*symbol) != character) continue;
            std::array<xkb_mod_mask_t, masksPerLevel> masks{};
            std::size_t count = xkb_keymap_key_get_mods_for_level(keymap_.get(), key, *layout, level,
                                                                  masks.data(), masks.size());
            for (std::size_t i = 0; i < count; ++i) {
                if (masks[i] == 0) return KeyStroke{static_cast<Keycode>(key), false};
                if (masks[i] == shiftMask_) return KeyStroke{static_cast<Keycode>(key), true};
            }
        }
    }
    return std::nullopt;
}

std::optional<Keycode> Keymap::unshiftedKeyFor(char32_t character, std::uint32_t group) const {
    std::uint32_t groups = xkb_keymap_num_layouts(keymap_.get());
    for (std::uint32_t offset = 0; offset < groups; ++offset) {
        if (auto stroke = strokeFor(character, (group + offset) % groups); stroke && !stroke->shifted)
            return stroke->keycode;
    }
    return std::nullopt;
}

std::optional<Keycode> Keymap::keyNamed(std::string_view name) const {
    xkb_keycode_t key = xkb_keymap_key_by_name(keymap_.get(), std::string(name).c_str());
    if (key == XKB_KEYCODE_INVALID || key > 255) return std::nullopt;
    return static_cast<Keycode>(key);
}

std::optional<Keycode> Keymap::keyWithSymbol(xkb_keysym_t keysym) const {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_.get());
         key <= xkb_keymap_max_keycode(keymap_.get()); ++key) {
        std::uint32_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), key);
        for (std::uint32_t layout = 0; layout < layouts; ++layout)
            if (symbolAt(static_cast<Keycode>(key), layout, 0) == keysym) return static_cast<Keycode>(key);
    }
    return std::nullopt;
}

std::optional<std::string_view> Keymap::nameOf(Keycode key) const {
    const char* name = xkb_keymap_key_get_name(keymap_.get(), key);
    if (!name) return std::nullopt;
    return std::string_view(name);
}

std::vector<Keycode> Keymap::emptyKeys() const {
    std::vector<Keycode> keys;
    for (xkb_keycode_t key = xkb_keymap_max_keycode(keymap_.get());
         key >= xkb_keymap_min_keycode(keymap_.get()); --key) {
        if (key <= 255 && xkb_keymap_num_layouts_for_key(keymap_.get(), key) == 0)
            keys.push_back(static_cast<Keycode>(key));
    }
    return keys;
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        auto point = static_cast<char32_t>(length == 1 ? lead : lead & (0x7fU >> length));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<char32_t>(static_cast<unsigned char>(text[i + k])) & 0x3fU);
        points.push_back(point);
        i += length;
    }
    return points;
}

}  // namespace mirl::platform::x11
