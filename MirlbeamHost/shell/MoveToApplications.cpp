#include "MirlbeamHost/shell/MoveToApplications.h"

#include <algorithm>
#include <system_error>

#include "kit/base/Log.h"

namespace mirl {
namespace {

/// A plain, case-sensitive prefix of the path's text, so that anything below the folder counts.
bool lies(const std::filesystem::path& place, const std::filesystem::path& folder) {
    auto prefix = folder.string();
    if (!prefix.ends_with('/')) prefix += '/';
    return place.string().starts_with(prefix);
}

}  // namespace

bool MoveToApplications::offer() {
    auto folders = installer.programFolders();
    auto places = installer.runningFrom();
    if (std::ranges::any_of(places, [&](const auto& place) {
            return std::ranges::any_of(folders, [&](const auto& folder) { return lies(place, folder); });
        }))
        return false;
    auto answer = ask({"Move Mirlbeam to the Applications folder?",
                       "From there it can open at login and keep its permissions.",
                       {"Move and Open", "Not Now"}});
    if (answer != 0) return false;

    auto destination = installer.destination();
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error))) {
        if (auto trashed = installer.trash(destination); !trashed) {
            fail(trashed.error());
            return false;
        }
    }
    if (auto installed = installer.install(); !installed) {
        fail(installed.error());
        return false;
    }
    // The installed copy takes over as the one running; should it not start, this one stays.
    instance.release();
    if (auto started = installer.start(); !started) {
        fail(started.error());
        // Another copy that started meanwhile runs instead, and was told to show itself.
        return !instance.claim(onAnotherStart);
    }
    log("shell").info("the installed copy opens; this one ends");
    return true;
}

void MoveToApplications::fail(const std::string& error) {
    log("shell").warn("the move stopped: {}", error);
    ask({"Mirlbeam could not be moved.", error, {"OK"}});
}

}  // namespace mirl
