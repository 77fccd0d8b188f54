/*
 * Walks an app's accessibility tree, in two ways. The menu search reads fixed levels below the
 * menu bar into a map from title to element, and the two state checks ask the app again about an
 * element, such as one from that map. The other three searches recurse from a given element,
 * testing it before its children and spending one unit of depth per level, so the first match ends
 * the walk. An element without info counts as no match, not as an error.
 */
#include "MirlbeamHost/input/SidebarSearch.h"

#include "MirlbeamHost/apps/AccessibleWindows.h"

namespace mirl::sidebar {

namespace {

using platform::AccessibleElement;
using platform::AccessibleRole;

/// A vertical tab strip is taller than this many points.
constexpr double shortestTabStrip = 200;

/// The children of every element, one list after the other.
std::vector<AccessibleElement> children(platform::Accessibility& accessibility,
                                        const std::vector<AccessibleElement>& elements) {
    std::vector<AccessibleElement> all;
    for (const auto& element : elements) {
        auto some = axChildren(accessibility, element);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

}  // namespace

MenuItems menuItems(platform::Accessibility& accessibility, std::int32_t pid) {
    MenuItems items;
    auto menuBar = accessibility.menuBar(pid);
    if (!menuBar) return items;
    // Every child of the menu bar is one of the app's own menus. Toolkits differ in whether a menu's
    // items hang from it directly or from an untitled menu below it, so both levels are read; untitled
    // elements are passed over.
    for (const auto& menu : axChildren(accessibility, *menuBar)) {
        auto direct = axChildren(accessibility, menu);
        auto below = children(accessibility, direct);
        // Two steps down at once: where items hang from untitled menus, `below` holds the items,
        // their children are the untitled submenus, and the submenu items come one level further.
        auto submenus = children(accessibility, children(accessibility, below));
        for (const auto* level : {&direct, &below, &submenus}) {
            for (const auto& item : *level) {
                auto info = accessibility.info(item);
                // `try_emplace` keeps the earlier entry, so within one menu a shallower item beats
                // a submenu item with the same title.
                if (info && !info->name.empty()) items.try_emplace(info->name, item);
            }
        }
    }
    return items;
}

// False also when the app gives no info, so a caller can't tell that from an unchecked item.
bool isChecked(platform::Accessibility& accessibility, const AccessibleElement& item) {
    auto info = accessibility.info(item);
    return info && info->isChecked;
}

bool isEnabled(platform::Accessibility& accessibility, const AccessibleElement& item) {
    auto info = accessibility.info(item);
    return info && info->isEnabled;
}

std::optional<AccessibleElement> element(platform::Accessibility& accessibility,
                                         const std::string& identifier, const AccessibleElement& in,
                                         int depth) {
    auto info = accessibility.info(in);
    // Tested before the depth check, so a call with depth 0 still examines `in` itself. Web areas
    // are searched here too, unlike in the two searches below.
    if (info && info->identifier == identifier) return in;
    if (depth <= 0) return std::nullopt;
    for (const auto& child : axChildren(accessibility, in)) {
        if (auto found = element(accessibility, identifier, child, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<Rect> verticalTabStrip(platform::Accessibility& accessibility, const AccessibleElement& in,
                                     int depth) {
    auto info = accessibility.info(in);
    if (info && info->role == AccessibleRole::webArea) return std::nullopt;
    // A 240 by 900 strip passes; a 900 by 40 row of tabs fails, and so does a height of exactly
    // 200. A tab group that fails is still searched for one inside it.
    if (info && info->role == AccessibleRole::tabGroup && info->frame &&
        info->frame->height > shortestTabStrip && info->frame->width < info->frame->height) {
        return info->frame;
    }
    if (depth <= 0) return std::nullopt;
    for (const auto& child : axChildren(accessibility, in)) {
        if (auto found = verticalTabStrip(accessibility, child, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<AccessibleElement> button(platform::Accessibility& accessibility, const std::string& title,
                                        const AccessibleElement& in, int depth) {
    auto info = accessibility.info(in);
    // Ends this branch only, so that a page's button with the same text is not taken for the app's
    // own; siblings are still searched.
    if (info && info->role == AccessibleRole::webArea) return std::nullopt;
    if (info && info->role == AccessibleRole::button && (info->description == title || info->name == title)) {
        return in;
    }
    if (depth <= 0) return std::nullopt;
    for (const auto& child : axChildren(accessibility, in)) {
        if (auto found = button(accessibility, title, child, depth - 1)) return found;
    }
    return std::nullopt;
}

}  // namespace mirl::sidebar
