#include "platform/linux/atspi/AtspiRoles.h"

#include <array>
#include <utility>

#include "kit/base/Text.h"
#include "kit/wire/Input.h"

namespace mirl::platform::atspi {
namespace {

struct ModifierName {
    std::string_view name;
    KeyModifiers modifier;
};

/// The modifiers' names as the toolkits write them, GTK as "<Control>", Qt as "Ctrl+", matched without
/// regard to case.
const std::array<ModifierName, 10> modifierNames{{
    {"control", KeyModifiers::command},
    {"ctrl", KeyModifiers::command},
    {"primary", KeyModifiers::command},
    {"shift", KeyModifiers::shift},
    {"alt", KeyModifiers::option},
    {"mod1", KeyModifiers::option},
    {"super", KeyModifiers::control},
    {"meta", KeyModifiers::control},
    {"mod4", KeyModifiers::control},
    {"hyper", KeyModifiers::control},
}};

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::optional<KeyModifiers> modifierNamed(std::string_view name) {
    for (const auto& known : modifierNames)
        if (sameWord(known.name, name)) return known.modifier;
    return std::nullopt;
}

/// A letter as the menus show it, capital; other keys ("F5", "Delete") as written.
std::string keyName(std::string_view key) {
    std::string name(key);
    if (name.size() == 1) name[0] = asciiUpper(name[0]);
    return name;
}

}  // namespace

AccessibleRole roleOf(std::uint32_t number, States states) {
    switch (number) {
        case role::application:
            return AccessibleRole::application;
        case role::frame:
        case role::window:
        case role::dialog:
            return AccessibleRole::window;
        case role::menuBar:
            return AccessibleRole::menuBar;
        case role::menu:
            return AccessibleRole::menu;
        case role::menuItem:
        case role::checkMenuItem:
        case role::radioMenuItem:
            return AccessibleRole::menuItem;
        case role::pushButton:
        case role::toggleButton:
            return AccessibleRole::button;
        case role::pushButtonMenu:
            return AccessibleRole::menuButton;
        case role::checkBox:
            return AccessibleRole::checkBox;
        case role::comboBox:
            return AccessibleRole::popUpButton;
        case role::text:
            return has(states, state::multiLine) ? AccessibleRole::textArea : AccessibleRole::textField;
        case role::entry:
        case role::passwordText:
            return AccessibleRole::textField;
        case role::splitPane:
            return AccessibleRole::splitter;
        case role::pageTabList:
            return AccessibleRole::tabGroup;
        case role::documentWeb:
            return AccessibleRole::webArea;
        default:
            return AccessibleRole::other;
    }
}

bool isTopLevelWindow(std::uint32_t number) {
    return number != role::toolTip && number != role::popupMenu && number != role::menu;
}

Shortcut shortcutOf(std::string_view binding) {
    // The three fields' form: the shortcut is the last, and may be empty.
    if (auto first = binding.find(';'); first != std::string_view::npos) {
        auto last = binding.rfind(';');
        binding = last == first ? binding.substr(0, first) : binding.substr(last + 1);
    }
    binding = trimmed(binding);
    KeyModifiers modifiers;
    while (!binding.empty() && binding.front() == '<') {
        auto end = binding.find('>');
        if (end == std::string_view::npos) return {};
        if (auto modifier = modifierNamed(binding.substr(1, end - 1))) modifiers = modifiers | *modifier;
        binding.remove_prefix(end + 1);
    }
    // Qt writes "Ctrl+Shift+S"; a lone "+" is the plus key.
    for (auto plus = binding.find('+'); plus != std::string_view::npos && plus + 1 < binding.size();
         plus = binding.find('+')) {
        auto modifier = modifierNamed(binding.substr(0, plus));
        if (!modifier) break;
        modifiers = modifiers | *modifier;
        binding.remove_prefix(plus + 1);
    }
    if (binding.empty()) return {};
    return {keyName(binding), modifiers.raw()};
}

}  // namespace mirl::platform::atspi
