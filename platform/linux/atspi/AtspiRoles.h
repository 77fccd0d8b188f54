#pragma once
// The accessibility bus's numbers for roles and states, translated into this system's roles, and its
// key-binding texts into a shortcut's key and modifiers. Pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/linux/atspi/AtspiBus.h"

namespace mirl::platform::atspi {

/// The bus's role numbers that the translation looks at.
namespace role {
constexpr std::uint32_t checkBox = 7, checkMenuItem = 8, comboBox = 11, dialog = 16, frame = 23, menu = 33,
                        menuBar = 34, menuItem = 35, pageTabList = 38, passwordText = 40, popupMenu = 41,
                        pushButton = 43, radioMenuItem = 45, splitPane = 53, text = 61, toggleButton = 62,
                        toolTip = 64, window = 69, application = 75, entry = 79, documentWeb = 95,
                        pushButtonMenu = 129;
}  // namespace role

/// The bus's state numbers that are read here: bit positions in `States`.
namespace state {
constexpr unsigned active = 1, checked = 4, editable = 7, enabled = 8, focused = 12, multiLine = 17,
                   sensitive = 24, showing = 25;
}  // namespace state

constexpr bool has(States states, unsigned bit) {
    return (states >> bit & 1U) != 0;
}

/// The role of an element of bus role `number` in `states`. A combo box comes out as a pop-up button:
/// only its children tell whether it takes text.
AccessibleRole roleOf(std::uint32_t number, States states);

/// Whether an app's top-level element of bus role `number` is one of its windows. Toolkits give a
/// window whatever role its outermost widget has (a bare widget shown as a window is a filler, a
/// panel or a label), so any role counts but those of tool tips and menus, which come and go with
/// the pointer and take no keys.
bool isTopLevelWindow(std::uint32_t number);

struct Shortcut {
    std::string key;
    std::uint8_t modifiers = 0;  ///< `KeyModifiers` bits.
    bool operator==(const Shortcut&) const = default;
};

/// The shortcut in an action's key binding: either one binding ("<Control>c", "Ctrl+C") or the
/// toolkit's three fields "mnemonic;menu path;shortcut", of which only the last is a shortcut. Control
/// is Command here, and Super is Control. Empty when it names none.
Shortcut shortcutOf(std::string_view binding);

}  // namespace mirl::platform::atspi
