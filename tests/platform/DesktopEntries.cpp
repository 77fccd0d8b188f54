/*
 * Reads desktop entries afresh on each call, walking the `applications` folders of the data path
 * in order. Listing and lookup share that folder order and one small parser. The listing asks the
 * lookup which file owns an id, so both agree when two folders hold the same id.
 */
#include "tests/platform/DesktopEntries.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mirl::test {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> applicationFolders() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");  // NOLINT(concurrency-mt-unsafe)
    // Unset and empty are treated alike; the pointer is tested before it is read.
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::vector<fs::path> folders;
    std::stringstream parts(list);
    // An empty part, as in "/a::/b", would otherwise become the relative path "applications".
    for (std::string part; std::getline(parts, part, ':');)
        if (!part.empty()) folders.push_back(fs::path(part) / "applications");
    return folders;
}

std::optional<platform::DesktopApp> read(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    platform::DesktopApp app;
    app.id = file.stem().string();
    app.location = file;
    bool inMain = false;
    for (std::string line; std::getline(in, line);) {
        // Any other group header ends the main group, so a Name under an action's group cannot
        // replace the app's own.
        if (line.starts_with('[')) inMain = line == "[Desktop Entry]";
        if (!inMain) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Splits at the first '=', so "Name=a=b" gives "a=b"; "Name[de]" is another key and is
        // passed over.
        auto key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "Name") app.name = value;
        if (key == "StartupWMClass") app.startupWMClass = value;
        if ((key == "NoDisplay" || key == "Hidden") && value == "true") app.isAgent = true;
    }
    return app;
}

}  // namespace

std::vector<platform::DesktopApp> DesktopEntries::installed() {
    ++listings;
    std::vector<platform::DesktopApp> apps;
    // Lets a folder that does not exist count as empty instead of throwing.
    std::error_code ignored;
    for (const auto& folder : applicationFolders())
        for (const auto& file : fs::directory_iterator(folder, ignored))
            if (file.path().extension() == ".desktop")
                // The first folder that has an id wins.
                if (auto app = read(file.path()); app && find(app->id)->location == app->location)
                    apps.push_back(std::move(*app));
    return apps;
}

std::optional<platform::DesktopApp> DesktopEntries::find(const std::string& id) {
    for (const auto& folder : applicationFolders())
        if (auto app = read(folder / (id + ".desktop"))) return app;
    return std::nullopt;
}

}  // namespace mirl::test
