#pragma once
// Two real programs on two test hosts, as the viewer's end-to-end tests need them: the host's desktop
// here, on the test's network with its system bus and DNS-SD daemon, and the viewer's desktop on a
// second host joined to it by a link that the test can cut. Both desktops prefer the same look, light
// or dark, and both programs describe their windows on their desktop's accessibility bus.
//
// Threads: the test's. Starting a program returns once it runs, not once its windows show.

#include <filesystem>
#include <optional>
#include <string>

#include "tests/desktop/SecondHost.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {

class Controls;
class Person;

/// The title of the host's pairing window.
inline constexpr const char* pairingTitle = "Pair an iPhone or iPad";

enum class Look { light, dark };

struct ViewerHosts {
    explicit ViewerHosts(Look look = Look::light);

    Look look;
    TestDesktop host{{.withSystemBus = true}};
    SecondHost other;
    TestDesktop viewer{{.enter = other.enter()}};

    /// The program on the host's desktop, sharing as a new user's does.
    Process& startHost(const Environment& extra = {});
    /// The program on the viewer's desktop with its viewer switched on.
    Process& startViewer(const Environment& extra = {});
    /// The viewer's person at the welcome window, choosing only to open other hosts: the viewer window.
    /// Throws with what the program showed when a step fails.
    void openTheViewer(Controls& screen, Person& person);
    /// The host's name as the viewer shows it: the computer's name.
    std::string hostName();
    /// The code the host's pairing window shows, once it shows one.
    std::optional<std::string> pairingCode();
    /// mousepad on the host's desktop with `file` open in a window of its own (made empty when
    /// missing).
    Process& mousepad(const std::filesystem::path& file);
    enum class Side { viewers, hosts };
    /// A screenshot of the viewer's or the host's desktop for a person to look at: `viewer-STEP-LOOK.png`
    /// or `host-STEP-LOOK.png` in the build tree's screenshot folder. Gives its path.
    std::filesystem::path shot(const std::string& step, Side side = Side::viewers);
};

}  // namespace mirl::desktop
