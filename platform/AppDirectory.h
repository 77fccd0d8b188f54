#pragma once
// The apps installed on this computer, as its desktop entries describe them: listing them, starting
// one, and drawing app icons.
//
// Threads: any. `installed` reads every desktop entry and may take a while; the others are quick.
// Failures are absent answers, or a sentence where the caller tells someone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl::platform {

struct DesktopApp {
    /// The desktop entry's id without ".desktop".
    std::string id{};
    /// Its name in the user's language.
    std::string name{};
    /// The desktop entry's file.
    std::filesystem::path location{};
    /// Its categories, as the entry lists them ("TerminalEmulator", ...).
    std::vector<std::string> categories{};
    /// The `WM_CLASS` class its windows carry, when the entry names one (`StartupWMClass`).
    std::string startupWMClass{};
    /// The entry asks not to be shown in menus (`NoDisplay`, `Hidden`, or not for this desktop).
    bool isAgent = false;
    /// The app runs inside a terminal emulator, which opening it starts (`Terminal`).
    bool runsInTerminal = false;
};

class AppDirectory {
  public:
    virtual ~AppDirectory() = default;

    /// Every launchable desktop entry, each id once: the first of the data folders wins.
    virtual std::vector<DesktopApp> installed() = 0;
    /// The app that opens folders by default; nothing when none is set.
    virtual std::optional<DesktopApp> defaultFileManager() = 0;
    virtual std::optional<DesktopApp> find(const std::string& id) = 0;

    /// Starts the app of the desktop entry at `location`, or brings the running one forward as the app
    /// itself does when started again. The app inherits no descriptor, signal disposition or
    /// variable of ours. Returns once it was started; fails with a sentence.
    virtual std::expected<void, std::string> launch(const std::filesystem::path& location) = 0;

    /// The icon of the desktop entry at `location`, `side` x `side` pixels, RGBA, as a PNG file;
    /// nothing when it has none that can be drawn.
    virtual std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path& location,
                                                             int side) = 0;
};

}  // namespace mirl::platform
