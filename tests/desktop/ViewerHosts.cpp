/*
 * Sets up the two desktops of an end-to-end test, starts a program on each and walks the viewer's
 * person through the welcome window. The constructor sets the look on both desktops first, because
 * a program started earlier could read another preference. After that a test starts the host and
 * then the viewer, and takes the code from the host's screen. Failed steps in the setup and the
 * welcome window throw with what the program showed, so a test stops where things went wrong.
 */
#include "tests/desktop/ViewerHosts.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/Person.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

/// Makes the desktop prefer `look` through its desktop portal, before any program reads it.
void prefer(TestDesktop& desktop, Look look) {
    // In the desktop portal's colour-scheme setting 1 means prefer dark and 2 prefer light.
    auto& portal = desktop.launch({MIRL_FAKE_PORTAL, look == Look::dark ? "1" : "2"});
    // Waits at most 250 x 20 ms, five seconds. The loop also ends when time runs out, so the
    // output is checked once more below.
    for (int i = 0; i < 250 && portal.output().find("ready") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    if (portal.output().find("ready") == std::string::npos)
        throw std::runtime_error("the desktop portal did not start: " + portal.output());
}

}  // namespace

ViewerHosts::ViewerHosts(Look chosen) : look(chosen) {
    prefer(host, look);
    prefer(viewer, look);
}

Process& ViewerHosts::startHost(const Environment& extra) {
    auto environment = accessibleEnvironment();
    // Inserting keeps entries that are already there: `extra` can add variables but not replace
    // the accessibility ones.
    environment.insert(extra.begin(), extra.end());
    return host.launchProgram({}, environment);
}

Process& ViewerHosts::startViewer(const Environment& extra) {
    auto settings = fs::path(viewer.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam" / "settings.ini";
    // Written for the first start only, so that a restarted viewer finds the settings its earlier
    // run left.
    if (!fs::exists(settings)) {
        fs::create_directories(settings.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the program starts.
        std::ofstream(settings) << "[General]\nviewer=true\n";
    }
    auto environment = accessibleEnvironment();
    environment.insert(extra.begin(), extra.end());
    return viewer.launchProgram({}, environment);
}

void ViewerHosts::openTheViewer(Controls& screen, Person& person) {
    auto step = [&](bool done, const std::string& what) {
        if (!done) throw std::runtime_error(what + " failed; the program showed:\n" + screen.dump());
    };
    step(viewer.waitForWindow("Welcome to Mirlbeam", 15s).has_value(), "the welcome window");
    shot("welcome");
    // Only to open other hosts: sharing this computer, chosen at first, is left off.
    step(screen.click(person, "Share this Mac"), "choosing not to share");
    step(screen.click(person, "Open my other Macs"), "choosing to open other Macs");
    step(screen.click(person, "Continue"), "Continue");
    step(screen.frame("Your Macs", 15s).has_value(), "the Macs list");
}

std::string ViewerHosts::hostName() {
    // The command ends its output with a newline, which would keep the name from matching the
    // viewer's texts.
    auto name = host.capture({"hostname"}).output;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

std::optional<std::string> ViewerHosts::pairingCode() {
    auto secret = secretOnScreen(host);
    if (!secret) return std::nullopt;
    return secret->code();
}

Process& ViewerHosts::mousepad(const fs::path& file) {
    if (!fs::exists(file)) std::ofstream{file};
    // A window of its own, also when another one runs.
    return host.launch({"mousepad", "--opening-mode=window", file.string()});
}

fs::path ViewerHosts::shot(const std::string& step, Side side) {
    auto& desktop = side == Side::viewers ? viewer : host;
    auto png = TestDesktop::screenshotFolder() / ((side == Side::viewers ? "viewer-" : "host-") + step + "-" +
                                                  (look == Look::dark ? "dark" : "light") + ".png");
    desktop.screenshot(png);
    // Only the main screen: the host's program may have grown the screen by an invisible one.
    auto size = std::to_string(desktop.screenWidth()) + "x" + std::to_string(desktop.screenHeight());
    // Crops the file in place; +repage drops the offset that the crop would otherwise leave in the
    // picture.
    desktop.run({"convert", png.string(), "-crop", size + "+0+0", "+repage", png.string()});
    return png;
}

}  // namespace mirl::desktop
