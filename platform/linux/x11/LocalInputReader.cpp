/*
 * Follows raw key events in one bit per keycode and turns a few of them into grab inputs. The
 * constructor settles which keycodes matter, first from the standard set and then from the
 * server's map if it can be read. After that `read` needs no server: it updates the held keys and
 * compares the event's detail with those codes.
 */
#include "platform/linux/x11/LocalInputReader.h"

#include <xcb/xinput.h>

#include <string_view>

#include "platform/linux/x11/Keymap.h"

namespace mirl::platform::x11 {
namespace {

/// The keys' codes in the standard (evdev) keycode set, for a server whose map cannot be read.
constexpr std::uint8_t standardEscape = 9;
constexpr std::uint8_t standardQ = 24;
constexpr std::uint8_t standardLeftControl = 37;
constexpr std::uint8_t standardRightControl = 105;
constexpr std::uint8_t standardLeftSuper = 133;
constexpr std::uint8_t standardRightSuper = 134;

constexpr std::uint32_t leftButton = 1;

}  // namespace

LocalInputReader::LocalInputReader(xcb_connection_t* connection)
    : escape_(standardEscape),
      q_(standardQ),
      controls_{standardLeftControl, standardRightControl},
      supers_{standardLeftSuper, standardRightSuper} {
    if (!Keymap::setUp(connection)) return;
    auto keymap = Keymap::read(connection);
    if (!keymap) return;
    // Each key falls back by itself, so a map that lacks one name still supplies the others.
    auto key = [&](std::string_view name, std::uint8_t standard) {
        return keymap->keyNamed(name).value_or(standard);
    };
    escape_ = key("ESC", standardEscape);
    // XKB names a key by its place, here the first of the upper letter row, so the chord stays on
    // that key whatever letter the layout gives it.
    q_ = key("AD01", standardQ);
    controls_ = {key("LCTL", standardLeftControl), key("RCTL", standardRightControl)};
    supers_ = {key("LWIN", standardLeftSuper), key("RWIN", standardRightSuper)};
}

bool LocalInputReader::anyHeld(const std::array<std::uint8_t, 2>& keys) const {
    return held_.test(keys[0]) || held_.test(keys[1]);
}

std::optional<LocalInput> LocalInputReader::read(std::uint16_t rawType, std::uint32_t detail) {
    switch (rawType) {
        case XCB_INPUT_RAW_KEY_PRESS: {
            // `detail` has 32 bits and the set holds 256 keys; `set` would throw on 256 or more.
            if (detail >= held_.size()) return std::nullopt;
            held_.set(detail);
            if (detail == escape_) return LocalInput::escapeDown;
            // Only the press of this key completes the chord, so the modifiers must be down
            // already: with the standard codes 37, 133, 24 reports it, while 24, 37, 133 reports
            // nothing.
            if (detail == q_ && anyHeld(controls_) && anyHeld(supers_)) return LocalInput::takeBackChord;
            return std::nullopt;
        }
        case XCB_INPUT_RAW_KEY_RELEASE:
            if (detail >= held_.size()) return std::nullopt;
            held_.reset(detail);
            if (detail == escape_) return LocalInput::escapeUp;
            return std::nullopt;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            if (detail == leftButton) return LocalInput::leftButtonDown;
            return std::nullopt;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            if (detail == leftButton) return LocalInput::leftButtonUp;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace mirl::platform::x11
