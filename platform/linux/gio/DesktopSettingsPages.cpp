#include "platform/linux/gio/DesktopSettingsPages.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "kit/base/Log.h"
#include "platform/linux/gio/ChildSignals.h"

namespace mirl::platform {
namespace {

/// One desktop's programs, in the order of `SettingsPage`.
struct DesktopPages {
    /// The names `XDG_CURRENT_DESKTOP` gives it.
    std::vector<std::string_view> names;
    std::array<std::vector<std::string>, 3> commands;
};

const std::vector<DesktopPages>& desktops() {
    static const std::vector<DesktopPages> known{
        {{"GNOME"},
         {{{"gnome-control-center", "display"},
           {"gnome-control-center", "screen"},
           {"gnome-control-center", "power"}}}},
        {{"X-Cinnamon", "Cinnamon"},
         {{{"cinnamon-settings", "display"},
           {"cinnamon-settings", "screensaver"},
           {"cinnamon-settings", "power"}}}},
        {{"MATE"},
         {{{"mate-display-properties"}, {"mate-screensaver-preferences"}, {"mate-power-preferences"}}}},
        {{"XFCE"},
         {{{"xfce4-display-settings"}, {"xfce4-screensaver-preferences"}, {"xfce4-power-manager-settings"}}}},
    };
    return known;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

struct FreeString {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::optional<std::vector<std::string>> settingsCommand(std::string_view currentDesktop, SettingsPage page) {
    std::string_view rest = currentDesktop;
    while (!rest.empty()) {
        auto end = rest.find(':');
        std::string_view name = rest.substr(0, end);
        for (const auto& desktop : desktops())
            for (auto known : desktop.names)
                if (sameName(name, known)) return desktop.commands.at(static_cast<std::size_t>(page));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

DesktopSettingsPages::DesktopSettingsPages() {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");  // NOLINT(concurrency-mt-unsafe)
    currentDesktop_ = names ? names : "";
}

bool DesktopSettingsPages::open(SettingsPage page) {
    auto command = settingsCommand(currentDesktop_, page);
    if (!command) {
        log("settings").info("the desktop \"{}\" has no settings page of that kind", currentDesktop_);
        return false;
    }
    std::unique_ptr<gchar, FreeString> program(g_find_program_in_path(command->front().c_str()));
    if (!program) {
        log("settings").info("{} is not installed", command->front());
        return false;
    }
    std::vector<gchar*> argv{program.get()};
    for (std::size_t i = 1; i < command->size(); ++i) argv.push_back((*command)[i].data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD, GLib reaps the program through an intermediate process; it closes
    // every descriptor above standard error in the child.
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, resetChildSignals, nullptr, nullptr,
                      &error))
        return true;
    log("settings").warn("{} could not be started: {}", command->front(), error ? error->message : "");
    if (error) g_error_free(error);
    return false;
}

}  // namespace mirl::platform
