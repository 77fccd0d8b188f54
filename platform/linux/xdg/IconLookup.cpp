/*
 * Turns icon names into a file path by probing the disk. It collects the icon folders from the
 * environment, then derives the order of themes from the GTK settings and the themes' index files,
 * and then walks names, themes and folders as three nested loops. A name earlier in the list
 * therefore outranks a better theme, and a better theme outranks an earlier folder. Bitmap sizes
 * come from a fixed list of folder names, not from the theme's index.
 */
#include "platform/linux/xdg/IconLookup.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>

#include "kit/base/Text.h"
#include "platform/linux/xdg/XdgDirs.h"

namespace mirl::platform::xdg {

namespace fs = std::filesystem;

namespace {

// Must stay ascending: `inTheme` returns the first size that is large enough and otherwise keeps
// the last one found, which is the largest only in this order.
constexpr std::array bitmapSides{16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
// In order of preference: where a folder holds both an .svg and a .png of the name, the .svg is
// returned.
constexpr std::array extensions{".svg", ".png", ".xpm"};
constexpr std::string_view fallbackTheme = "hicolor";
/// Themes inherit from themes; a loop in their files stops here.
constexpr std::size_t mostThemes = 8;

/// The value of `key` in an INI-style file; empty when it is not there.
std::string valueOf(const fs::path& file, std::string_view key) {
    // A file that cannot be opened ends the loop at once, so it reads like a missing key.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        auto equals = line.find('=');
        // Group headers are not looked at: the first line with this key wins, whatever group it
        // stands in.
        if (equals != std::string::npos && trimmed(std::string_view(line).substr(0, equals)) == key)
            return std::string(trimmed(std::string_view(line).substr(equals + 1)));
    }
    return {};
}

// The user's own folders come first, so within one theme a user's icon hides the system's.
std::vector<fs::path> iconFolders() {
    std::vector<fs::path> folders{home() / ".icons"};
    const char* dataHome = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe): read only.
    folders.push_back(dataHome && *dataHome == '/' ? fs::path(dataHome) / "icons"
                                                   : home() / ".local/share/icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");  // NOLINT(concurrency-mt-unsafe): read only.
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        auto end = dirs.find(':');
        auto dir = dirs.substr(0, end);
        // Empty and relative entries are dropped: "/a::b:/c" gives /a/icons and /c/icons.
        if (dir.starts_with('/')) folders.push_back(fs::path(dir) / "icons");
        // The last entry needs its own case, because npos + 1 wraps to 0 and the loop would start
        // over for ever.
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
    }
    return folders;
}

/// The desktop's theme, the themes it inherits, and hicolor.
std::vector<std::string> themes(const std::vector<fs::path>& folders) {
    std::vector<std::string> order;
    std::vector<std::string> pending{valueOf(configHome() / "gtk-3.0/settings.ini", "gtk-icon-theme-name")};
    // Taken from the front, so the search goes breadth first: if A inherits "B,C" and B inherits
    // D, the order is A, B, C, D, hicolor.
    while (!pending.empty() && order.size() < mostThemes) {
        std::string theme = pending.front();
        pending.erase(pending.begin());
        // The name is empty when the setting is missing. The fallback is skipped because it is
        // appended at the end; taken here, it could come before a theme that is still pending.
        if (theme.empty() || theme == fallbackTheme ||
            std::find(order.begin(), order.end(), theme) != order.end())
            continue;
        order.push_back(theme);
        for (const auto& folder : folders) {
            std::string inherits = valueOf(folder / theme / "index.theme", "Inherits");
            for (std::size_t start = 0; start < inherits.size();) {
                // After the last comma `find` gives npos, which `min` turns into the end of the
                // text; `start` then passes the end and the loop stops.
                auto end = std::min(inherits.find(',', start), inherits.size());
                pending.emplace_back(trimmed(std::string_view(inherits).substr(start, end - start)));
                start = end + 1;
            }
        }
    }
    order.emplace_back(fallbackTheme);
    return order;
}

std::optional<fs::path> existing(const fs::path& folder, const std::string& name) {
    for (const char* extension : extensions) {
        fs::path file = folder / (name + extension);
        std::error_code error;
        // The overload with an error code does not throw, so a folder that cannot be read counts
        // as one without the icon.
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

std::optional<fs::path> inTheme(const fs::path& theme, const std::string& name, int side) {
    std::error_code error;
    if (!fs::is_directory(theme, error)) return std::nullopt;
    for (const char* scalable : {"scalable/apps", "apps/scalable"}) {
        if (auto file = existing(theme / scalable, name)) return file;
    }
    std::optional<fs::path> largest;
    for (int size : bitmapSides) {
        std::string number = std::to_string(size);
        std::string square = number;
        square.append("x").append(number);
        for (const auto& folder : {theme / square / "apps", theme / "apps" / number}) {
            auto file = existing(folder, name);
            if (!file) continue;
            // For a side of 40 with 32, 48 and 64 present, 32 is kept as the largest so far and 48
            // is returned; 64 is not looked at.
            if (size >= side) return file;
            largest = file;
        }
    }
    return largest;
}

}  // namespace

std::optional<fs::path> findIcon(const std::vector<std::string>& names, int side) {
    auto folders = iconFolders();
    auto order = themes(folders);
    for (const auto& name : names) {
        if (name.starts_with('/')) {
            std::error_code error;
            if (fs::is_regular_file(name, error)) return fs::path(name);
            // A path that names no file gives way to the next name; it is not searched for in the
            // themes.
            continue;
        }
        for (const auto& theme : order) {
            for (const auto& folder : folders) {
                if (auto file = inTheme(folder / theme, name, side)) return file;
            }
        }
        if (auto file = existing("/usr/share/pixmaps", name)) return file;
    }
    return std::nullopt;
}

}  // namespace mirl::platform::xdg
