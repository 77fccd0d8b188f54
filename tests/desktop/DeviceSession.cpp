// What a device does with the real program on a test desktop: pair beforehand, connect once the
// program listens, find a window in the lists and watch its picture settle.

#include "tests/desktop/DeviceSession.h"

#include <stdexcept>
#include <thread>

#include "MirlbeamHost/server/PairedPhones.h"

namespace mirl::desktop {

namespace fs = std::filesystem;

fs::path supportFolderOf(TestDesktop& desktop) {
    return fs::path(desktop.environment().at("XDG_DATA_HOME")) / "Mirlbeam";
}

std::optional<PairingSecret> secretOnScreen(TestDesktop& desktop) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto png = desktop.folder() / ("screen-" + std::to_string(attempt) + ".png");
        desktop.screenshot(png);
        auto scan = desktop.capture({"zbarimg", "--quiet", "--raw", png.string()});
        // The reader may say more than the code (about buses it could not reach); the code is one line.
        if (auto at = scan.output.find("MIRLBEAM1:"); scan.succeeded() && at != std::string::npos)
            return PairingSecret::fromCode(scan.output.substr(at, scan.output.find('\n', at) - at));
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

/// A device that paired in an earlier run, connected and admitted once the program listens.
std::unique_ptr<ScriptedDevice> admittedDevice(const PairingSecret& secret, Duration patience,
                                               const HostPort& at) {
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        auto device = std::make_unique<ScriptedDevice>(at, secret);
        if (device->connect(2s)) {
            device->hello("Phone", "phone", secret.proof(), std::nullopt);
            if (device->waitFor<msg::PrivacyState>(5s)) return device;
        }
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

PairingSecret pairEarlier(TestDesktop& desktop) {
    auto secret = PairingSecret::random();
    auto store = PairedPhones::open(supportFolderOf(desktop));
    if (!store || !store->add({"Phone", "phone", secret, ReferenceTime::now(), ReferenceTime::now()}))
        throw std::runtime_error("could not pair the device beforehand");
    return secret;
}

/// The newest window list that names a window with `title`.
std::optional<WindowInfo> listed(ScriptedDevice& device, const std::string& title) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        device.send(msg::RequestWindowList{});
        while (auto list = device.waitFor<msg::WindowList>(2s))
            for (const auto& w : list->windows)
                if (w.title == Text(title)) return w;
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

/// The program started, with the device that paired earlier admitted; throws when it is not.
std::unique_ptr<ScriptedDevice> startWithDevice(TestDesktop& desktop, const PairingSecret& secret) {
    auto& program = desktop.launchProgram();
    auto device = admittedDevice(secret);
    if (!device) throw std::runtime_error("the device was not admitted:\n" + program.output());
    return device;
}

/// The listed window with `title`; throws when the host lists none.
WindowInfo listedWindow(ScriptedDevice& device, const std::string& title) {
    auto window = listed(device, title);
    if (!window) throw std::runtime_error("no window \"" + title + "\" is listed");
    return *window;
}

int videoFrames(ScriptedDevice& device) {
    int count = 0;
    for (const auto& m : device.received())
        if (m.is<msg::VideoFrame>()) ++count;
    return count;
}

/// Waits until more than `after` frames came and then none for `quiet`: the picture stands still.
bool waitForStill(ScriptedDevice& device, int after, Duration quiet, Duration patience) {
    auto until = std::chrono::steady_clock::now() + patience;
    int last = -1;
    auto lastChange = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        int now = videoFrames(device);
        if (now != last) {
            last = now;
            lastChange = std::chrono::steady_clock::now();
        } else if (now > after && std::chrono::steady_clock::now() - lastChange > quiet) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

/// Picks the window and waits until its picture stands still.
bool show(ScriptedDevice& device, std::uint32_t window) {
    int before = videoFrames(device);
    device.send(msg::SelectWindow{window});
    return waitForStill(device, before);
}

}  // namespace mirl::desktop
