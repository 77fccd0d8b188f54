// The menu dump stops below five levels of titled items; the layout dump shows seven levels of twelve
// children each, or fourteen levels of forty with the deep flag.

#include "MirlbeamHost/apps/AccessibilityDumps.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <sstream>

#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "kit/base/Text.h"

namespace mirl {

namespace {

using platform::AccessibleRole;

/// Children of menu elements down to this depth are visited.
constexpr int deepestMenuParent = 4;
/// Buttons at a smaller depth show their description, title and help.
constexpr int buttonTextDepth = 6;

// The dump starts at depth 0. An element at `depth` is still printed but its children are not
// asked for, so a limit of 7 shows seven levels below the starting element.
struct LayoutLimits {
    int depth;
    std::size_t children;
};
constexpr LayoutLimits layoutLimits{7, 12};
constexpr LayoutLimits deepLayoutLimits{14, 40};

/// How a ticked menu item's mark shows.
constexpr std::string_view checkMark = "\u2713";

// A static inside the function is set up on first use, so the flag is ready even when another
// file's static initialiser reads it.
std::atomic<bool>& deepFlag() {
    static std::atomic<bool> deep = false;
    return deep;
}

// Only the title is lowered here, so the words must arrive in lower case: "save" finds "Save As",
// while "Save" would find nothing. One matching word is enough, and an empty filter passes every
// title.
bool passes(const std::string& title, const std::vector<std::string>& filter) {
    if (filter.empty()) return true;
    auto lower = lowercased(title);
    return std::ranges::any_of(filter, [&](const auto& word) { return lower.contains(word); });
}

std::string menuLine(const platform::AccessibleInfo& info, int depth) {
    std::ostringstream line;
    line << std::string(std::size_t(2 * depth), ' ') << info.name;
    if (!info.shortcutKey.empty()) {
        // The cast makes the modifiers print as a plain number.
        line << "   [key " << info.shortcutKey << ", modifiers " << int(info.shortcutModifiers) << ']';
    }
    if (info.isChecked) line << "   [" << checkMark << ']';
    if (!info.isEnabled) line << "   (disabled)";
    if (info.identifier) line << "   #" << *info.identifier;
    return line.str();
}

bool showsTexts(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::button:
        case AccessibleRole::menuButton:
        case AccessibleRole::checkBox:
        case AccessibleRole::popUpButton:
            return true;
        default:
            return false;
    }
}

// `to_chars` writes the shortest text that reads back as the same double, so 0.5 gives 0.5 and no
// trailing zeros. It adds no terminating null, hence the string is built from the two pointers; 32
// characters are enough for any double in this form.
std::string numberText(const std::optional<double>& number) {
    if (!number) return "-";
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), *number).ptr;
    return {text, end};
}

void appendTexts(std::ostream& line, const platform::AccessibleInfo& info) {
    // The pairs point at the strings in `info`, so nothing is copied. Empty texts are left out
    // together with their label.
    for (auto [label, text] : {std::pair{"Description", &info.description}, std::pair{"Title", &info.name},
                               std::pair{"Help", &info.help}}) {
        if (!text->empty()) line << ' ' << label << "=\"" << *text << '"';
    }
}

// All four labels are printed even without a value, which then reads as value=- min=- max=-
// settable=false. A value without limits shows a dash for those alone.
void appendValue(std::ostream& line, const std::optional<platform::AccessibleValue>& value) {
    line << " value=" << numberText(value ? std::optional(value->current) : std::nullopt)
         << " min=" << numberText(value ? value->minimum : std::nullopt)
         << " max=" << numberText(value ? value->maximum : std::nullopt)
         << " settable=" << (value && value->isSettable ? "true" : "false");
}

}  // namespace

void setDeepDump(bool deep) {
    deepFlag() = deep;
}

bool deepDump() {
    return deepFlag();
}

void dumpMenus(platform::Accessibility& accessibility, platform::WindowServer& windowServer,
               std::string_view appID, const std::vector<std::string>& filter, std::ostream& out) {
    auto apps = windowServer.runningApps();
    // The first app with this id wins, so with two running copies only the earlier one in the
    // server's list is dumped.
    auto app = std::ranges::find(apps, std::optional<std::string>(appID), &platform::RunningApp::appID);
    if (app == apps.end()) {
        out << appID << " isn't running\n";
        return;
    }
    auto menuBar = accessibility.menuBar(app->pid);
    if (!menuBar) {
        out << "no menu bar\n";
        return;
    }
    // Every child of the menu bar is one of the app's own menus: no menu of the system's comes first.
    for (const auto& menu : axChildren(accessibility, *menuBar))
        dumpMenu(accessibility, menu, 0, filter, out);
}

// Recurses in preorder, so a parent's line comes before its children's. The filter decides only
// what is printed, not where the walk goes: with the filter "copy", "Edit" is left out but "Copy"
// below it still appears, indented as if its parent were there.
void dumpMenu(platform::Accessibility& accessibility, const platform::AccessibleElement& element, int depth,
              const std::vector<std::string>& filter, std::ostream& out) {
    // An element whose attributes cannot be read becomes an untitled one: it prints nothing, yet
    // its children are still visited.
    auto info = accessibility.info(element).value_or(platform::AccessibleInfo{});
    bool titled = !info.name.empty();
    if (titled && passes(info.name, filter)) out << menuLine(info, depth) << '\n';
    // The test follows the printing, so a titled item at depth 5 still gets its line, but nothing
    // below it is visited.
    if (depth > deepestMenuParent) return;
    // The untitled menu between a menu-bar item and its items adds no level.
    for (const auto& child : axChildren(accessibility, element)) {
        // "File" at depth 0 passes 1 to its untitled menu, which passes 1 on unchanged, so "Open"
        // is printed at depth 1, two spaces in.
        dumpMenu(accessibility, child, titled ? depth + 1 : depth, filter, out);
    }
}

void dumpLayout(platform::Accessibility& accessibility, const platform::AccessibleElement& element, int depth,
                std::ostream& out) {
    // Read again for each element, so a change of the flag during a dump would apply from the next
    // element on.
    bool deep = deepDump();
    auto info = accessibility.info(element);
    std::ostringstream line;
    // One space a level here, against two in the menu dump, as these trees go deeper. The
    // placeholders "?" and "-" keep the role and the frame in their places when either is unknown.
    line << std::string(std::size_t(depth), ' ') << (info && !info->roleName.empty() ? info->roleName : "?")
         << ' ' << (info && info->frame ? frameText(*info->frame) : "-");
    if (info && info->identifier) line << " #" << *info->identifier;
    if (info && showsTexts(info->role) && (depth < buttonTextDepth || deep)) appendTexts(line, *info);
    // Only a splitter costs this further request to the app.
    if (info && info->role == AccessibleRole::splitter) appendValue(line, accessibility.value(element));
    out << line.str() << '\n';

    auto limits = deep ? deepLayoutLimits : layoutLimits;
    if (depth >= limits.depth) return;
    auto children = axChildren(accessibility, element);
    // Taking the smaller number means the resize can only shorten the list: 50 children become the
    // first 12, while 3 stay 3.
    children.resize(std::min(children.size(), limits.children));
    for (const auto& child : children) dumpLayout(accessibility, child, depth + 1, out);
}

std::string frameText(const Rect& frame) {
    std::ostringstream text;
    // As integers the numbers print in full: a stream's default six digits would show the double
    // 1234567 as 1.23457e+06. Truncation goes toward zero, so -10.7 gives -10.
    text << std::int64_t(std::trunc(frame.x)) << ',' << std::int64_t(std::trunc(frame.y)) << ' '
         << std::int64_t(std::trunc(frame.width)) << 'x' << std::int64_t(std::trunc(frame.height));
    return text.str();
}

}  // namespace mirl
