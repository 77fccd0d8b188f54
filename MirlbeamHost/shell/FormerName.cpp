/*
 * Renames the old data folder to the new name and, only once that has worked, copies the kept
 * settings over, so a failed rename leaves the current settings untouched.
 */
#include "MirlbeamHost/shell/FormerName.h"

#include <system_error>

#include "MirlbeamHost/picture/WindowFitter.h"
#include "MirlbeamHost/server/HostServer.h"
#include "MirlbeamHost/terminal/TerminalService.h"
#include "kit/base/Log.h"

namespace mirl {
namespace {

/// The settings that come along: whether terminals are allowed, whether sharing is off, and the
/// windows the fitter had moved.
constexpr std::string_view keptKeys[] = {TerminalService::settingKey, HostServer::pausedKey,
                                         WindowFitter::recordKey};

}  // namespace

void takeOverFormerName(const std::filesystem::path& dataHome, const platform::Defaults* former,
                        platform::Defaults& current) {
    auto from = dataHome / formerName;
    auto to = dataHome / "Mirlbeam";
    std::error_code error;
    // symlink_status looks at the entry itself, so even a dangling link under the new name counts
    // as taken and stops the move.
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, error)) ||
        std::filesystem::exists(std::filesystem::symlink_status(to, error)))
        return;
    std::filesystem::rename(from, to, error);
    if (error) {
        log("shell").error("Mirlbeam: couldn't take over the old pairings: {}", error.message());
        return;
    }
    log("shell").info("took over the data of {}", formerName);
    if (!former) return;
    // A key the old settings lack keeps its current value; one they hold overwrites it.
    for (auto key : keptKeys)
        if (auto value = former->string(key)) current.setString(key, *value);
}

}  // namespace mirl
