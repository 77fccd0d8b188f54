#pragma once
// Installing for the user as the desktop's rules have it: the executable in `~/.local/bin`, a desktop
// entry in the data folder's `applications` and the icon in its `hicolor` theme, so that menus and
// launchers list the program. Programs under `/usr`, `/opt` and `~/.local/bin` count as installed.
//
// Threads: the main thread.

#include <string>

#include "platform/Installer.h"

namespace mirl::platform {

class QtInstaller final : public Installer {
  public:
    /// `startedAs`: the program's first argument; `executable`: the file that installs; `icon`: the
    /// icon's file, a resource of the program.
    explicit QtInstaller(std::string startedAs, std::filesystem::path executable = "/proc/self/exe",
                         std::string icon = ":/icons/app.svg");

    std::vector<std::filesystem::path> programFolders() override;
    std::vector<std::filesystem::path> runningFrom() override;
    std::filesystem::path destination() override;
    std::expected<void, std::string> trash(const std::filesystem::path& item) override;
    std::expected<void, std::string> install() override;
    std::expected<void, std::string> start() override;

  private:
    std::string startedAs_;
    std::filesystem::path executable_;
    std::string icon_;
};

}  // namespace mirl::platform
