#pragma once
// Installing this program for the user: its executable where the user's own programs live, with a
// desktop entry and an icon so that the desktop's menus list it, and starting that copy.
//
// Threads: the main thread. Each call works on a few files and fails with a sentence for an alert.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace mirl::platform {

class Installer {
  public:
    virtual ~Installer() = default;
    /// The folders whose programs count as installed.
    virtual std::vector<std::filesystem::path> programFolders() = 0;
    /// Where this program runs from: the path it was started by, and the file that runs.
    virtual std::vector<std::filesystem::path> runningFrom() = 0;
    /// Where `install` puts the copy.
    virtual std::filesystem::path destination() = 0;
    /// Moves an item to the user's trash.
    virtual std::expected<void, std::string> trash(const std::filesystem::path& item) = 0;
    /// Copies the running executable to `destination()`, with its desktop entry and icon.
    virtual std::expected<void, std::string> install() = 0;
    /// Starts the installed copy as a program of its own, with nothing of this one's.
    virtual std::expected<void, std::string> start() = 0;
};

}  // namespace mirl::platform
