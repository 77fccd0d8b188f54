#pragma once
// The installed desktop entries, read straight from the data folders' `applications/` with the few
// keys the window tests need: enough to tell which entry a real app's window belongs to. Launching
// and icons are not for these tests and fail.

#include <atomic>

#include "platform/AppDirectory.h"

namespace mirl::test {

class DesktopEntries final : public platform::AppDirectory {
  public:
    std::vector<platform::DesktopApp> installed() override;
    std::optional<platform::DesktopApp> defaultFileManager() override { return std::nullopt; }
    std::optional<platform::DesktopApp> find(const std::string& id) override;
    std::expected<void, std::string> launch(const std::filesystem::path&) override {
        return std::unexpected("not in these tests");
    }
    std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path&, int) override {
        return std::nullopt;
    }

    /// How often the whole folder was read.
    std::atomic<int> listings{0};
};

}  // namespace mirl::test
