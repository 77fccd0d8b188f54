#pragma once
// Installed apps for the host's rules: entries that tests list, a default file manager, and launches
// that are recorded and may make a window appear.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppDirectory.h"

namespace mirl::test {

class FakeAppDirectory final : public platform::AppDirectory {
  public:
    std::vector<platform::DesktopApp> installed() override { return entries; }
    std::optional<platform::DesktopApp> defaultFileManager() override { return fileManager; }
    std::optional<platform::DesktopApp> find(const std::string& id) override {
        for (const auto& entry : entries) {
            if (entry.id == id) return entry;
        }
        return std::nullopt;
    }
    std::expected<void, std::string> launch(const std::filesystem::path& location) override {
        launches.push_back(location);
        if (launchError) return std::unexpected(*launchError);
        if (onLaunch) onLaunch(location);
        return {};
    }
    std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path&, int) override {
        return std::nullopt;
    }

    std::vector<platform::DesktopApp> entries;
    std::optional<platform::DesktopApp> fileManager;
    std::optional<std::string> launchError;
    /// For instance `windows.addAfterLooks(...)`, as the started app opens its window.
    std::function<void(const std::filesystem::path&)> onLaunch;
    std::vector<std::filesystem::path> launches;
};

}  // namespace mirl::test
