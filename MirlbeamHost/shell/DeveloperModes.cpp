#include "MirlbeamHost/shell/DeveloperModes.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>

#include "MirlbeamHost/apps/AccessibilityDumps.h"
#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "MirlbeamHost/input/Caret.h"
#include "MirlbeamHost/input/SidebarCommand.h"

namespace mirl {

namespace {

constexpr int caretLines = 14;
constexpr auto caretInterval = 500ms;
/// Given to the app after it comes to the front, and after each toggle before the list is measured.
constexpr auto beforeToggle = 400ms;
constexpr auto afterToggle = 500ms;

/// The words of the menu items that concern sidebars.
const std::vector<std::string>& sidebarWords() {
    static const std::vector<std::string> words{"sidebar", "navigator", "thumbnails", "vertical"};
    return words;
}

/// The argument after the option's first occurrence; nothing when it is absent or last.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::string_view option) {
    auto at = std::ranges::find(args, option);
    if (at == args.end() || std::next(at) == args.end()) return std::nullopt;
    return *std::next(at);
}

bool hasFlag(const std::vector<std::string>& args, std::string_view flag) {
    return std::ranges::find(args, flag) != args.end();
}

std::optional<std::int32_t> runningPid(platform::WindowServer& windows, const std::string& appID) {
    auto apps = windows.runningApps();
    auto app = std::ranges::find(apps, std::optional(appID), &platform::RunningApp::appID);
    return app == apps.end() ? std::nullopt : std::optional(app->pid);
}

long long milliseconds(Duration elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

/// The shortest form that reads back the same, with ".0" when whole: 220.0, 187.5.
std::string widthText(double width) {
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), width).ptr;
    std::string written(text, end);
    if (written.find_first_of(".einfa") == std::string::npos) written += ".0";
    return written;
}

void watchCaret(DeveloperServices& services, std::int32_t pid, std::ostream& out) {
    // The accessibility bus enables apps' trees by itself, so nothing needs to be switched on first.
    for (int line = 0; line < caretLines; ++line) {
        services.sleep(caretInterval);
        out << describe(Caret::probe(services.accessibility, pid)) << '\n' << std::flush;
    }
}

void dumpLayouts(DeveloperServices& services, std::int32_t pid, std::ostream& out) {
    for (const auto& window : services.accessibility.windows(pid))
        dumpLayout(services.accessibility, window, 0, out);
}

void trySidebar(DeveloperServices& services, const std::string& appID, std::int32_t pid, bool once,
                std::ostream& out) {
    SidebarCommand command({services.accessibility, services.windows, services.poster, services.sleep},
                           services.sidebarApps);
    auto asked = services.clock.now();
    bool available = command.isSupported(pid);
    out << "available " << (available ? "true" : "false") << ' ' << milliseconds(services.clock.now() - asked)
        << " ms\n"
        << std::flush;

    if (auto windows = services.windows.windowsOf(pid); !windows.empty())
        services.windows.activate(windows.back());

    for (int pass = 0; pass < (once ? 1 : 2); ++pass) {
        services.sleep(beforeToggle);
        auto started = services.clock.now();
        // The app was brought to the front above; its key still goes out only while it has the focus.
        bool done = command.perform(pid, largestWindow(services.accessibility, pid),
                                    [&] { return services.poster.focusOwner() == pid; });
        out << (done ? "true" : "false") << ' ' << milliseconds(services.clock.now() - started) << " ms\n"
            << std::flush;
        services.sleep(afterToggle);

        auto windows = services.accessibility.windows(pid);
        auto width = windows.empty() ? std::nullopt : command.listWidth(pid, windows.front());
        if (width) {
            auto frame = axFrame(services.accessibility, windows.front());
            out << "list width " << widthText(*width) << " in " << widthText(frame ? frame->width : 0) << '\n'
                << std::flush;
        } else {
            dumpMenus(services.accessibility, services.windows, appID, sidebarWords(), out);
        }
    }
}

}  // namespace

std::optional<int> runDeveloperMode(const std::vector<std::string>& args, const DeveloperDesktop& desktop,
                                    std::ostream& out) {
    struct Running {
        std::string appID;
        std::int32_t pid;
    };
    // The app that the option names, when it runs; the windows are asked only when there is a name.
    auto runningFor = [&](std::string_view option) -> std::optional<Running> {
        auto appID = optionValue(args, option);
        auto* windows = appID ? desktop.windows() : nullptr;
        auto pid = windows ? runningPid(*windows, *appID) : std::nullopt;
        if (!pid) return std::nullopt;
        return Running{*appID, *pid};
    };
    if (auto appID = optionValue(args, "--dump-menus")) {
        auto* services = desktop.services();
        if (!services) return unreachableDesktopStatus;
        dumpMenus(services->accessibility, services->windows, *appID, {}, out);
        return 0;
    }
    if (auto app = runningFor("--watch-caret")) {
        auto* services = desktop.services();
        if (!services) return unreachableDesktopStatus;
        watchCaret(*services, app->pid, out);
        return 0;
    }
    if (auto app = runningFor("--dump-layout")) {
        auto* services = desktop.services();
        if (!services) return unreachableDesktopStatus;
        setDeepDump(hasFlag(args, "--deep"));
        dumpLayouts(*services, app->pid, out);
        return 0;
    }
    if (auto app = runningFor("--try-sidebar")) {
        auto* services = desktop.services();
        if (!services) return unreachableDesktopStatus;
        trySidebar(*services, app->appID, app->pid, hasFlag(args, "--once"), out);
        return 0;
    }
    return std::nullopt;
}

}  // namespace mirl
