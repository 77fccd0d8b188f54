#pragma once
// What a device does with the real program on a test desktop: pair beforehand, connect once the
// program listens, find a window in the lists and watch its picture settle.
//
// Threads: the test's. The waiting calls block it; those that return a device or window throw when
// the program does not answer as it should.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/link/PairingSecret.h"
#include "kit/wire/Records.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {

/// Where the program listens on a test desktop.
inline const HostPort host{"127.0.0.1", 47800};

/// The program's support folder on this desktop.
std::filesystem::path supportFolderOf(TestDesktop& desktop);
/// The pairing secret that the QR image of the program's pairing window stands for, once the screen
/// shows one; nothing after about two seconds without.
std::optional<PairingSecret> secretOnScreen(TestDesktop& desktop);
/// A device that paired in an earlier run, connected and admitted once the program listens at `at`;
/// nothing when it was not admitted within `patience`.
std::unique_ptr<ScriptedDevice> admittedDevice(const PairingSecret& secret, Duration patience = 15s,
                                               const HostPort& at = host);
/// Stores a new paired device before the program starts, and gives its secret.
PairingSecret pairEarlier(TestDesktop& desktop);
/// The newest window list that names a window with `title`.
std::optional<WindowInfo> listed(ScriptedDevice& device, const std::string& title);
/// The program started, with the device that paired earlier admitted.
std::unique_ptr<ScriptedDevice> startWithDevice(TestDesktop& desktop, const PairingSecret& secret);
/// The listed window with `title`.
WindowInfo listedWindow(ScriptedDevice& device, const std::string& title);
int videoFrames(ScriptedDevice& device);
/// Waits until more than `after` frames came and then none for `quiet`: the picture stands still.
bool waitForStill(ScriptedDevice& device, int after = 0, Duration quiet = 800ms, Duration patience = 15s);
/// Picks the window and waits until its picture stands still.
bool show(ScriptedDevice& device, std::uint32_t window);

}  // namespace mirl::desktop
