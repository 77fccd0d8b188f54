// The table of apps and the methods that work through their menus: a menu item, or a radio group of
// view items. An app's menus fill in a moment after it comes to the front, so missing or disabled
// items are looked for again a few times.

#include "MirlbeamHost/input/SidebarCommand.h"

#include <algorithm>

#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "MirlbeamHost/input/SidebarSearch.h"

namespace mirl {

namespace {

constexpr int menuAttempts = 10;
constexpr auto menuRetryDelay = 80ms;
/// The wire code of the F9 key's position.
constexpr std::uint16_t functionKey9 = 101;

}  // namespace

const SidebarCommand::Table& SidebarCommand::table() {
    // Each menu item is a toggle whose title stays the same whether the pane shows or not.
    static const Table apps{
        // The file managers. Thunar fills its menus only as they open, so nothing of them is there to
        // press; its key toggles the pane and brings back the kind (shortcuts or tree) that it had.
        {"thunar", Shortcut{functionKey9, {}}},
        {"caja", Menu{{"Side Pane"}}},
        {"nemo", Menu{{"Show Sidebar"}}},
        {"pcmanfm", Menu{{"Show Side Pane"}}},
        // The document viewers. Evince has no menu bar, only the key.
        {"atril", Menu{{"Side Pane"}}},
        {"org.gnome.Evince", Shortcut{functionKey9, {}}},
    };
    return apps;
}

SidebarCommand::SidebarCommand(Services services, const Table& apps)
    : services_(std::move(services)), apps_(apps) {}

const SidebarCommand::Method* SidebarCommand::methodOf(std::int32_t pid) const {
    auto apps = services_.windows.runningApps();
    auto app = std::ranges::find(apps, pid, &platform::RunningApp::pid);
    if (app == apps.end()) return nullptr;
    const auto& appID = app->appID;
    if (!appID) return nullptr;
    auto entry = apps_.find(*appID);
    return entry == apps_.end() ? nullptr : &entry->second;
}

bool SidebarCommand::isSupported(std::int32_t pid) const {
    const auto* method = methodOf(pid);
    if (!method) return false;
    auto& accessibility = services_.accessibility;
    if (std::holds_alternative<TabColumn>(*method)) {
        return std::ranges::any_of(accessibility.windows(pid), [&](const auto& window) {
            return sidebar::verticalTabStrip(accessibility, window, sidebar::tabStripDepth).has_value();
        });
    }
    if (const auto* menu = std::get_if<OptionalMenu>(method)) {
        auto items = sidebar::menuItems(accessibility, pid);
        auto needed = items.find(menu->needs);
        return needed != items.end() && sidebar::isChecked(accessibility, needed->second);
    }
    return true;
}

bool SidebarCommand::perform(std::int32_t pid, const std::optional<platform::AccessibleElement>& window,
                             const KeyCheck& mayPressKey) {
    const auto* method = methodOf(pid);
    if (!method) return false;
    if (const auto* menu = std::get_if<Menu>(method)) return pressMenuItem(pid, menu->titles);
    if (const auto* menu = std::get_if<OptionalMenu>(method)) return pressMenuItem(pid, menu->titles);
    if (const auto* choice = std::get_if<Choice>(method)) return pressChoice(pid, *choice);
    if (const auto* column = std::get_if<TabColumn>(method))
        return window && toggleTabColumn(pid, *column, *window);
    if (const auto* divider = std::get_if<Divider>(method))
        return window && dragDivider(pid, *divider, *window);
    const auto& shortcut = std::get<Shortcut>(*method);
    // The key goes to the keyboard focus, which must be in the app's window by now.
    if (!mayPressKey()) return false;
    return services_.poster.tapKey(shortcut.keyCode, shortcut.modifiers);
}

bool SidebarCommand::pressMenuItem(std::int32_t pid, const std::vector<std::string>& titles) {
    auto& accessibility = services_.accessibility;
    for (int attempt = 0; attempt < menuAttempts; ++attempt) {
        auto items = sidebar::menuItems(accessibility, pid);
        // Only the first title present counts: a disabled one is waited for, not passed over.
        auto title = std::ranges::find_if(titles, [&](const auto& t) { return items.contains(t); });
        if (title != titles.end() && sidebar::isEnabled(accessibility, items.at(*title))) {
            return accessibility.press(items.at(*title));
        }
        // Menus that fill in late are looked at again, those of an app that does not answer are not.
        if (!accessibility.isAnswering(pid)) return false;
        services_.sleep(menuRetryDelay);
    }
    return false;
}

bool SidebarCommand::pressChoice(std::int32_t pid, const Choice& choice) {
    auto& accessibility = services_.accessibility;
    std::string key = choice.hide + std::to_string(pid);
    for (int attempt = 0; attempt < menuAttempts; ++attempt) {
        auto items = sidebar::menuItems(accessibility, pid);
        std::optional<platform::AccessibleElement> item;
        if (auto hide = items.find(choice.hide); hide != items.end()) {
            if (sidebar::isChecked(accessibility, hide->second)) {
                // Hidden: show it again in the mode it had, else in the first mode on offer.
                std::vector<std::string> candidates;
                if (auto remembered = chosen_.find(key); remembered != chosen_.end()) {
                    candidates.push_back(remembered->second);
                }
                candidates.insert(candidates.end(), choice.show.begin(), choice.show.end());
                for (const auto& title : candidates) {
                    auto found = items.find(title);
                    if (found != items.end() && sidebar::isEnabled(accessibility, found->second)) {
                        item = found->second;
                        break;
                    }
                }
            } else {
                auto shown = std::ranges::find_if(choice.show, [&](const auto& title) {
                    return items.contains(title) && sidebar::isChecked(accessibility, items.at(title));
                });
                if (shown != choice.show.end()) chosen_[key] = *shown;
                item = hide->second;
            }
        }
        if (item && sidebar::isEnabled(accessibility, *item)) return accessibility.press(*item);
        if (!accessibility.isAnswering(pid)) return false;
        services_.sleep(menuRetryDelay);
    }
    return false;
}

std::optional<double> SidebarCommand::listWidth(std::int32_t pid,
                                                const platform::AccessibleElement& window) const {
    const auto* method = methodOf(pid);
    const auto* divider = method ? std::get_if<Divider>(method) : nullptr;
    if (!divider) return std::nullopt;
    auto list = sidebar::element(services_.accessibility, divider->list, window, sidebar::listDepth);
    auto frame = list ? axFrame(services_.accessibility, *list) : std::nullopt;
    return frame ? std::optional(frame->width) : std::nullopt;
}

}  // namespace mirl
