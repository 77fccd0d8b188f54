#pragma once
// The system tools that the availability check asks, and how their answers read.
//
// Threads: any. `runCommand` blocks until the tool has ended, at most `patience`; the parsers are pure.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::away {

using namespace std::chrono_literals;

/// Long enough for any of the tools asked; a tool that takes longer is stuck and is killed.
constexpr std::chrono::milliseconds commandPatience = 10s;

/// Whether the tool's own error output goes with its output or is dropped.
enum class Errors { dropped, withOutput };

/// Runs `path` with `arguments` (no shell, nothing read from standard input, the program's
/// environment) and returns all it wrote, as valid UTF-8 (anything else replaced). Nothing when the tool
/// could not be launched, or had to be killed for taking longer than `patience`; the exit status does
/// not matter.
std::optional<std::string> runCommand(const std::string& path, const std::vector<std::string>& arguments,
                                      Errors errors = Errors::dropped,
                                      std::chrono::milliseconds patience = commandPatience);

/// The tools, where the system that has them keeps them.
inline constexpr const char* screenLockTool = "/usr/sbin/sysadminctl";
inline constexpr const char* powerTool = "/usr/bin/pmset";
inline constexpr const char* diskTool = "/usr/bin/fdesetup";

/// The screen lock tool's status: seconds from the screen saver to the password; 0 for "immediate";
/// nothing when it names no delay that fits.
std::optional<int> lockDelayIn(std::string_view status);
/// The power tool's settings: the display's sleep in minutes; 0 when not named.
int displaySleepIn(std::string_view settings);
/// The disk tool's status says the disk is encrypted, so that a restart waits for a password.
bool diskEncryptionIn(std::string_view status);
/// The power tool's custom settings say the computer stays off after a power cut.
bool autoRestartOffIn(std::string_view settings);

}  // namespace mirl::away
