// The program's own windows are never a device's to see or work: with each of them open in turn (the
// welcome, the panel, the viewer with a tab, the settings, an alert, the away window and the pairing
// window), a paired device's window list holds none of them, and picking one by its id is refused.
// The program runs as a viewer too, paired with a host that the test plays on a second computer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/HostileHost.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/RawInput.h"
#include "tests/desktop/ViewerHosts.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* ownClass = "Mirlbeam";
constexpr const char* goneText = "That window is gone.";

class OwnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Paired earlier, and welcomed not yet, with the viewer switched on.
        secret = pairEarlier(hosts.viewer);
        auto settings = fs::path(hosts.viewer.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam";
        fs::create_directories(settings);
        std::ofstream(settings / "settings.ini") << "[General]\nviewer=true\nwelcomePending=true\n";
        // An ordinary app's window, which the device may share (a terminal's, with terminals off,
        // it may not).
        bystander = std::make_unique<PatchWindow>(hosts.viewer, "Bystander", "400x300");
        program = &hosts.startViewer();
        screen = std::make_unique<Controls>(hosts.viewer, program->pid());
    }

    /// The program's windows on the screen now, as the X server describes them.
    std::vector<ClientWindow> ownWindows() {
        std::vector<ClientWindow> own;
        for (const auto& window : hosts.viewer.windows())
            if (window.viewable && (window.pid == program->pid() || window.wmClass == ownClass))
                own.push_back(window);
        return own;
    }

    /// Esc closes the active window, one of the program's. Returns once the window manager has handed
    /// the focus on and it has stayed put for a moment, as a person sees before going on: a panel
    /// opened before that would lose the focus at once and close, as at a click elsewhere. Its first
    /// move alone is not enough: in CI a panel opened just after it still closed, and the window that
    /// the device had scrolled in last ended up active.
    void escapeFromTheActiveWindow() {
        auto closing = hosts.viewer.activeWindow();
        ASSERT_TRUE(closing);
        person.key("Escape");
        auto settled = [&] {
            auto now = hosts.viewer.activeWindow();
            return now && *now != *closing && std::ranges::any_of(hosts.viewer.windows(), [&](const auto& w) {
                       return w.id == *now && w.viewable;
                   });
        };
        ASSERT_TRUE(eventually(settled)) << "the focus stays with the window that Esc closed";
        constexpr auto still = 500ms;
        auto since = std::chrono::steady_clock::now();
        auto last = hosts.viewer.activeWindow();
        ASSERT_TRUE(eventually([&] {
            auto now = hosts.viewer.activeWindow();
            if (now != last || !settled()) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= still;
        })) << "the focus keeps moving";
    }

    /// Opens the panel as a person does on a desktop without a tray: by starting the program again.
    void openPanel() {
        hosts.viewer.launchProgram().wait(10s);
        ASSERT_TRUE(screen->frame("Settings…", 10s)) << screen->dump();
    }

    /// With the windows titled `titles` open, the device's next list holds none of the program's
    /// windows, and each of them, asked for by its id, is refused without a picture.
    void expectNoneOffered(const std::vector<std::string>& titles) {
        std::vector<ClientWindow> own;
        auto hasAll = [&] {
            own = ownWindows();
            return std::ranges::all_of(titles, [&](const std::string& title) {
                return std::ranges::any_of(own, [&](const auto& w) { return w.title == title; });
            });
        };
        ASSERT_TRUE(eventually(hasAll)) << "not open: " << ::testing::PrintToString(titles) << "\n"
                                        << screen->dump();
        for (const auto& window : own) ownIDs.insert(std::uint32_t(window.id));

        while (device->waitFor<msg::WindowList>(0s)) {
        }
        device->send(msg::RequestWindowList{});
        auto list = device->waitFor<msg::WindowList>(10s);
        ASSERT_TRUE(list) << program->output();
        EXPECT_TRUE(std::ranges::any_of(list->windows, [](const auto& w) {
            return w.title == Text("Bystander");
        })) << "the list lacks the app that is there to share";
        for (const auto& window : list->windows)
            EXPECT_FALSE(ownIDs.contains(window.id)) << "listed: " << window.title.str();

        for (const auto& window : own) {
            device->send(msg::SelectWindow{std::uint32_t(window.id)});
            auto refused = device->waitFor<msg::Error>(10s);
            ASSERT_TRUE(refused) << "\"" << window.title << "\" was not refused";
            EXPECT_EQ(refused->text, Text(goneText)) << window.title;
        }
        EXPECT_FALSE(device->waitFor<msg::VideoConfig>(0s)) << "a window of the program was streamed";
    }

    /// The window of the program titled `title` stays above the shared one: a wheel step that the
    /// device makes where it lies goes nowhere (X11 would scroll it), while one beside it scrolls.
    void expectNoScrollUnder(const std::string& title) {
        auto own = ownWindows();
        auto over = std::ranges::find(own, title, &ClientWindow::title);
        ASSERT_NE(over, own.end());
        // The bystander's top left part under the window's middle, the rest of it beside.
        hosts.viewer.capture({"xdotool", "search", "--name", "^Bystander$", "windowmove", "--sync",
                              std::to_string(over->centreX() - 60), std::to_string(over->centreY() - 40)});
        auto shared = hosts.viewer.waitForWindow("Bystander");
        ASSERT_TRUE(shared);
        auto inside = [&](int x, int y) {
            return x >= over->x && x < over->x + over->width && y >= over->y && y < over->y + over->height;
        };
        int besideX = shared->x + shared->width - 20, besideY = shared->y + shared->height - 20;
        ASSERT_TRUE(inside(over->centreX(), over->centreY()) && !inside(besideX, besideY))
            << "the bystander at " << shared->x << "," << shared->y << " " << shared->width << "x"
            << shared->height;
        device->send(msg::SelectWindow{std::uint32_t(shared->id)});
        ASSERT_TRUE(device->waitFor<msg::VideoConfig>(10s)) << program->output();
        auto point = [&](int x, int y) {
            return NormalizedPoint{float(x - shared->x) / float(shared->width),
                                   float(y - shared->y) / float(shared->height)};
        };
        RawInputSources presses(hosts.viewer);
        device->send(msg::Wheel{{point(over->centreX(), over->centreY()), 0, 3, 0, 0, true}});
        device->send(msg::Scroll{{Scroll::Phase::began, point(over->centreX(), over->centreY()), 0, 0}});
        device->send(msg::Scroll{{Scroll::Phase::changed, point(over->centreX(), over->centreY()), 0, 0.2F}});
        device->send(msg::Scroll{{Scroll::Phase::ended, point(over->centreX(), over->centreY()), 0, 0}});
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(presses.take().empty()) << "a scroll under the program's window was posted";
        device->send(msg::Wheel{{point(besideX, besideY), 0, 3, 0, 0, true}});
        EXPECT_TRUE(eventually([&] { return !presses.take().empty(); })) << "a scroll beside it was not";
        device->send(msg::StopStream{});
        while (device->waitFor<msg::VideoConfig>(500ms)) {
        }
        // The person's keys go to the window of the program again, as before the device worked.
        hosts.viewer.run({"xdotool", "windowactivate", "--sync", std::to_string(over->id)});
    }

    ViewerHosts hosts;
    HostileHost hostile{PairingSecret::random()};
    PairingSecret secret = PairingSecret::random();
    Process* program = nullptr;
    std::unique_ptr<PatchWindow> bystander;
    std::unique_ptr<Controls> screen;
    Person person{hosts.viewer};
    std::unique_ptr<ScriptedDevice> device;
    /// Every window of the program seen so far.
    std::set<std::uint32_t> ownIDs;
};

TEST_F(OwnWindows, NoneIsListedOrShownToADevice) {
    ASSERT_TRUE(hosts.viewer.waitForWindow("Welcome to Mirlbeam", 15s)) << program->output();
    // Sharing is off until the welcome is answered; the panel's switch turns it on meanwhile.
    openPanel();
    ASSERT_TRUE(screen->click(person, "Sharing")) << screen->dump();
    device = admittedDevice(secret, 15s, {SecondHost::thereAddress, host.port});
    ASSERT_TRUE(device) << program->output();
    expectNoneOffered({"Welcome to Mirlbeam"});
    escapeFromTheActiveWindow();

    // The viewer, paired with the test's host at its address, with that host's window in a tab.
    openPanel();
    ASSERT_TRUE(screen->click(person, "Open Another Mac…")) << screen->dump();
    ASSERT_TRUE(screen->focus(person, "Tailscale address, like 100.101.102.103")) << screen->dump();
    person.type(SecondHost::hereAddress);
    person.key("Return");
    ASSERT_TRUE(screen->frame(std::string("Pair with ") + SecondHost::hereAddress)) << screen->dump();
    person.type(hostile.secret().code());
    person.key("Return");
    ASSERT_TRUE(hostile.waitForViewer(20s)) << program->output();
    auto row = screen->nameContaining(std::string(HostileHost::windowTitle) + ", ", 20s);
    ASSERT_TRUE(row) << screen->dump();
    ASSERT_TRUE(screen->click(person, *row)) << screen->dump();
    ASSERT_TRUE(hostile.waitFor([](const Message& m) { return m.is<msg::SelectWindow>(); }, 0, 10s));
    // The viewer is titled after the host it shows.
    expectNoneOffered({HostileHost::name});

    // The settings, and the alert that asks before terminals are allowed.
    openPanel();
    ASSERT_TRUE(screen->click(person, "Settings…")) << screen->dump();
    expectNoneOffered({"Mirlbeam Settings"});
    auto alerts = [&] {
        return std::ranges::count_if(ownWindows(), [](const auto& w) { return w.title == "Mirlbeam"; });
    };
    auto before = alerts();
    ASSERT_TRUE(screen->frame("Allow Terminal")) << screen->dump();
    auto switches = screen->frames("Allow Terminal");
    auto rightmost = std::ranges::max(switches, {}, &Rect::x);
    person.click(int(rightmost.midX()), int(rightmost.midY()));
    ASSERT_TRUE(eventually([&] { return alerts() > before; })) << "no alert:\n" << screen->dump();
    expectNoneOffered({"Mirlbeam Settings"});
    expectNoScrollUnder("Mirlbeam");
    escapeFromTheActiveWindow();

    openPanel();
    ASSERT_TRUE(screen->click(person, "Set Up Away from Home…")) << screen->dump();
    expectNoneOffered({"Away from Home"});

    // Last: a start of the program while the pairing window is open raises that window, not the panel.
    openPanel();
    ASSERT_TRUE(screen->click(person, "Pair an iPhone or iPad…")) << screen->dump();
    expectNoneOffered({"Pair an iPhone or iPad"});

    // No list the device was ever sent named one of them.
    for (const auto& message : device->received()) {
        if (const auto* list = message.as<msg::WindowList>()) {
            for (const auto& window : list->windows) EXPECT_FALSE(ownIDs.contains(window.id)) << window.title;
        }
    }
}

}  // namespace
}  // namespace mirl::desktop
