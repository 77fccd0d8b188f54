#include "platform/linux/atspi/AtspiDetails.h"

#include <algorithm>
#include <cstdint>

#include "kit/base/Text.h"
#include "platform/linux/atspi/AtspiRoles.h"

namespace mirl::platform::atspi {
namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
/// Rectangles relative to the screen, not to the window.
constexpr std::uint32_t screenCoordinates = 0;
/// How far back the start of a line is looked for, in characters.
constexpr std::int32_t lineLookBack = 4096;
/// A caret's width in pixels.
constexpr double caretPixels = 1;
/// Roles whose value only shows progress.
constexpr std::uint32_t progressBarRole = 42, levelBarRole = 103;
constexpr unsigned readOnlyState = 43;

std::string_view trimmedEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool hasInterface(const std::vector<std::string>& interfaces, std::string_view name) {
    return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
}

/// A reply of x, y, width and height in pixels: `(iiii)` from a component, `iiii` from a text.
std::optional<Rect> readRect(const BusMessage& reply, const char* types = "iiii") {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    if (!reply || sd_bus_message_read(reply.get(), types, &x, &y, &width, &height) <= 0) return std::nullopt;
    return Rect{double(x), double(y), double(width), double(height)};
}

Rect inPoints(Rect pixels, double scale) {
    return {pixels.x / scale, pixels.y / scale, pixels.width / scale, pixels.height / scale};
}

std::optional<Rect> characterExtents(Round& round, const AccessibleElement& element, std::int32_t offset) {
    auto rect =
        readRect(round.call(element, textInterface, "GetCharacterExtents", "iu", offset, screenCoordinates));
    if (!rect || (rect->width <= 0 && rect->height <= 0)) return std::nullopt;
    return rect;
}

/// The selection's rectangle, when there is a selection of at least one character.
std::optional<Rect> selectionExtents(Round& round, const AccessibleElement& element) {
    auto count = round.call(element, textInterface, "GetNSelections");
    std::int32_t selections = 0;
    if (!count || sd_bus_message_read(count.get(), "i", &selections) <= 0 || selections <= 0)
        return std::nullopt;
    auto range = round.call(element, textInterface, "GetSelection", "i", 0);
    std::int32_t start = 0, end = 0;
    if (!range || sd_bus_message_read(range.get(), "ii", &start, &end) <= 0 || start == end)
        return std::nullopt;
    auto rect = readRect(round.call(element, textInterface, "GetRangeExtents", "iiu", std::min(start, end),
                                    std::max(start, end), screenCoordinates));
    if (!rect || rect->width <= 0 || rect->height <= 0) return std::nullopt;
    return rect;
}

/// A byte inside a UTF-8 sequence, not its first: 10xxxxxx.
constexpr bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

/// When the character at `offset` is a line break, the offset of the first character of its line: the
/// character after the line break before it, within `lineLookBack` characters. Offsets count
/// characters, the text comes in UTF-8.
std::optional<std::int32_t> lineOfBreak(Round& round, const AccessibleElement& element, std::int32_t offset) {
    std::int32_t from = std::max<std::int32_t>(0, offset - lineLookBack);
    auto reply = round.call(element, textInterface, "GetText", "ii", from, offset + 1);
    const char* text = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "s", &text) <= 0) return std::nullopt;
    std::string_view piece(text);
    if (piece.empty() || piece.back() != '\n') return std::nullopt;
    piece.remove_suffix(1);
    auto lastBreak = piece.rfind('\n');
    if (lastBreak == std::string_view::npos) return from;
    auto after = piece.substr(lastBreak + 1);
    auto characters =
        std::count_if(after.begin(), after.end(), [](char c) { return !isContinuationByte(c); });
    return offset - static_cast<std::int32_t>(characters);
}

bool isSettable(std::uint32_t role, States states) {
    return role != progressBarRole && role != levelBarRole && !has(states, readOnlyState) &&
           (has(states, state::enabled) || has(states, state::sensitive));
}

}  // namespace

std::optional<AccessibleInfo> readInfo(Round& round, const AccessibleElement& element, double scale) {
    auto number = round.role(element);
    auto states = round.states(element);
    if (!number || !states) return std::nullopt;
    auto interfaces = round.interfaces(element);

    AccessibleInfo info;
    info.role = roleOf(*number, *states);
    if (*number == role::comboBox) {
        for (const auto& child : round.children(element)) {
            auto childRole = round.role(child);
            auto childStates = round.states(child);
            if (childRole && childStates && roleOf(*childRole, 0) == AccessibleRole::textField &&
                has(*childStates, state::editable))
                info.role = AccessibleRole::comboBox;
        }
    }
    if (auto name = round.call(element, accessibleInterface, "GetRoleName")) {
        const char* text = nullptr;
        if (sd_bus_message_read(name.get(), "s", &text) > 0) info.roleName = validUtf8(text);
    }
    // GTK's menu items pad their names with the room for the shortcut.
    info.name = std::string(
        trimmedEnd(validUtf8(round.stringProperty(element, accessibleInterface, "Name").value_or(""))));
    info.description =
        validUtf8(round.stringProperty(element, accessibleInterface, "Description").value_or(""));
    if (auto id = round.stringProperty(element, accessibleInterface, "AccessibleId"); id && !id->empty())
        info.identifier = validUtf8(*id);
    if (hasInterface(interfaces, componentInterface)) {
        if (auto frame = readRect(
                round.call(element, componentInterface, "GetExtents", "u", screenCoordinates), "(iiii)"))
            info.frame = inPoints(*frame, scale);
    }
    info.isEnabled = has(*states, state::enabled) || has(*states, state::sensitive);
    info.isChecked = has(*states, state::checked);
    info.isEditable = has(*states, state::editable) ||
                      (hasInterface(interfaces, valueInterface) && isSettable(*number, *states));
    if (hasInterface(interfaces, actionInterface)) {
        if (auto binding = round.call(element, actionInterface, "GetKeyBinding", "i", 0)) {
            const char* text = nullptr;
            if (sd_bus_message_read(binding.get(), "s", &text) > 0) {
                auto shortcut = shortcutOf(text);
                info.shortcutKey = validUtf8(shortcut.key);
                info.shortcutModifiers = shortcut.modifiers;
            }
        }
    }
    return info;
}

std::optional<Rect> readCaret(Round& round, const AccessibleElement& element, double scale) {
    if (auto selection = selectionExtents(round, element)) return inPoints(*selection, scale);
    auto caret = round.intProperty(element, textInterface, "CaretOffset");
    if (!caret || *caret < 0) return std::nullopt;
    if (auto after = characterExtents(round, element, *caret))
        return inPoints({after->x, after->y, caretPixels, after->height}, scale);
    // At the end of the text there is no character after the caret: it stands at the right edge of
    // the one before, or after a line break at the start of the next line.
    if (*caret == 0) return std::nullopt;
    auto before = characterExtents(round, element, *caret - 1);
    if (!before) return std::nullopt;
    auto lineStart = lineOfBreak(round, element, *caret - 1);
    if (!lineStart) return inPoints({before->maxX(), before->y, caretPixels, before->height}, scale);
    auto first = characterExtents(round, element, *lineStart);
    return inPoints({first ? first->x : before->x, before->maxY(), caretPixels, before->height}, scale);
}

std::optional<AccessibleValue> readValue(Round& round, const AccessibleElement& element) {
    auto current = round.doubleProperty(element, valueInterface, "CurrentValue");
    if (!current) return std::nullopt;
    AccessibleValue value;
    value.current = *current;
    value.minimum = round.doubleProperty(element, valueInterface, "MinimumValue");
    value.maximum = round.doubleProperty(element, valueInterface, "MaximumValue");
    auto number = round.role(element);
    auto states = round.states(element);
    value.isSettable = number && states && isSettable(*number, *states) && value.minimum && value.maximum &&
                       *value.maximum > *value.minimum;
    return value;
}

}  // namespace mirl::platform::atspi
