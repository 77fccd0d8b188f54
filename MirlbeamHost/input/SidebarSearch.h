#pragma once
// The searches of an app's tree that the sidebar command makes: its menu items by title, an element
// by identifier, a vertical tab strip and a button by its text. Each asks the app afresh.
//
// Threads: any, as the accessibility bus allows.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/Accessibility.h"

namespace mirl::sidebar {

/// How deep a window's tree is searched for a tab strip and its buttons.
constexpr int tabStripDepth = 14;
/// How deep a window's tree is searched for a divider app's list.
constexpr int listDepth = 10;

using MenuItems = std::map<std::string, platform::AccessibleElement>;

/// The items of the app's menus and of their submenus (one level), by title; the first item with a
/// title wins. Empty without a menu bar.
MenuItems menuItems(platform::Accessibility& accessibility, std::int32_t pid);
bool isChecked(platform::Accessibility& accessibility, const platform::AccessibleElement& item);
bool isEnabled(platform::Accessibility& accessibility, const platform::AccessibleElement& item);

/// Depth first, children in order: the element itself or, while `depth` is above 0, a descendant at
/// most `depth` levels down whose identifier is `identifier`.
std::optional<platform::AccessibleElement> element(platform::Accessibility& accessibility,
                                                   const std::string& identifier,
                                                   const platform::AccessibleElement& in, int depth);
/// The frame of a tab strip standing upright (taller than it is wide, and than 200 points); web pages
/// are not searched.
std::optional<Rect> verticalTabStrip(platform::Accessibility& accessibility,
                                     const platform::AccessibleElement& in, int depth);
/// A button whose description or title is `title`; web pages are not searched.
std::optional<platform::AccessibleElement> button(platform::Accessibility& accessibility,
                                                  const std::string& title,
                                                  const platform::AccessibleElement& in, int depth);

}  // namespace mirl::sidebar
