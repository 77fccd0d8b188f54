#pragma once
// The installed apps as GIO reads the desktop entries of the XDG data folders, launched through GIO.
//
// GIO's headers stay in the source file: they clash with Qt's `signals` macro.

#include "platform/AppDirectory.h"

namespace mirl::platform {

class GioAppDirectory final : public AppDirectory {
  public:
    std::vector<DesktopApp> installed() override;
    std::optional<DesktopApp> defaultFileManager() override;
    std::optional<DesktopApp> find(const std::string& id) override;
    std::expected<void, std::string> launch(const std::filesystem::path& location) override;
    /// The entry's icon from the icon themes (the desktop's own, then hicolor) or its own file.
    std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path& location,
                                                     int side) override;
};

}  // namespace mirl::platform
