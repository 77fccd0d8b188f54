// The viewer end to end: two real programs on two test hosts, worked only through their windows as a
// new user would. The viewer finds the host, pairs with the code the host's pairing window shows,
// lists its windows and opens one, and the person's typing and clicks in the viewer change a file in
// mousepad on the host; resizing the viewer refits the host's window; tabs open, switch and close; a
// wrong code, a host that stopped and another device taking over each show their own words; and after
// the link is cut and restored, or the viewer restarted, the viewer comes back by itself, picture and
// all. Each step leaves a screenshot of the viewer, light or dark.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "kit/link/PairingSecret.h"
#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/ViewerHosts.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

/// Whether the remote window's view shows a picture rather than its empty background: more than a few
/// colours where the view is on the viewer's screen.
bool showsAPicture(ViewerHosts& hosts, Controls& screen) {
    auto view = screen.frame("Remote window", 1s);
    if (!view) return false;
    auto png = hosts.viewer.folder() / "view.png";
    hosts.viewer.screenshot(png);
    auto region = std::to_string(int(view->width)) + "x" + std::to_string(int(view->height)) + "+" +
                  std::to_string(int(view->x)) + "+" + std::to_string(int(view->y));
    auto colours =
        hosts.viewer.capture({"convert", png.string(), "-crop", region, "+repage", "-format", "%k", "info:"});
    return std::atoi(colours.output.c_str()) > 8;
}

class ViewerEndToEnd : public ::testing::TestWithParam<Look> {};

TEST_P(ViewerEndToEnd, PairsWithTheTypedCodeOpensAWindowAndWorksIt) {
    ViewerHosts hosts(GetParam());
    auto file = hosts.host.home() / "notes.txt";
    hosts.mousepad(file);
    ASSERT_TRUE(hosts.host.waitForWindow("notes.txt", 15s));
    Process& host = hosts.startHost();
    ASSERT_TRUE(hosts.host.waitForWindow(pairingTitle, 15s)) << host.output();
    auto code = hosts.pairingCode();
    ASSERT_TRUE(code);
    auto hostName = hosts.hostName();

    Process& viewer = hosts.startViewer();
    Controls screen(hosts.viewer, viewer.pid());
    Person person(hosts.viewer);
    hosts.openTheViewer(screen, person);

    // The host is found on the network, and paired with the code its window shows.
    ASSERT_TRUE(screen.frame(hostName, 20s)) << screen.dump() << viewer.output();
    hosts.shot("macs-list");
    ASSERT_TRUE(screen.click(person, "Pair…")) << screen.dump();
    ASSERT_TRUE(screen.frame("Pair with " + hostName)) << screen.dump();
    hosts.shot("pairing-page");
    person.type(*code);
    person.key("Return");

    // Its windows, with their icons; the editor's opens.
    ASSERT_TRUE(screen.frame("Choose a window on " + hostName, 20s)) << screen.dump() << viewer.output();
    auto row = screen.nameContaining("notes.txt - Mousepad");
    ASSERT_TRUE(row) << screen.dump();
    hosts.shot("window-chooser");
    ASSERT_TRUE(screen.click(person, *row));
    auto remote = screen.frame("Remote window", 20s);
    ASSERT_TRUE(remote) << screen.dump();
    std::this_thread::sleep_for(1s);
    hosts.shot("streaming");

    // The person types and clicks in the viewer, and the file on the host changes.
    person.click(int(remote->midX()), int(remote->midY()));
    // As a person waits for the caret: the click has made the editor the host's active window.
    EXPECT_TRUE(eventually([&] {
        return hosts.host.capture({"xdotool", "getactivewindow", "getwindowname"}).output.find("notes.txt") !=
               std::string::npos;
    }));
    person.type("typed in the viewer");
    person.key("ctrl+s");
    EXPECT_TRUE(eventually(
        [&] { return test::readFile(file).find("typed in the viewer") != std::string::npos; }, 20s))
        << test::readFile(file) << viewer.output();
    hosts.shot("typed");
}

/// Everything up to the window chooser: the host with mousepad, the viewer paired through its windows.
struct Paired {
    explicit Paired(Look look) : hosts(look) {}
    ViewerHosts hosts;
    fs::path file = hosts.host.home() / "notes.txt";
    Process* host = nullptr;
    Process* viewer = nullptr;
    std::optional<Controls> screen;
    std::optional<Person> person;
    std::string hostName = hosts.hostName();

    /// Up to the pairing page, with the host's code: for the host found on the network, or at its
    /// address typed into the Macs list.
    std::string toThePairingPage(bool byAddress = false) {
        hosts.mousepad(file);
        if (!hosts.host.waitForWindow("notes.txt", 15s)) throw std::runtime_error("no mousepad");
        host = &hosts.startHost();
        if (!hosts.host.waitForWindow(pairingTitle, 15s)) throw std::runtime_error(host->output());
        auto code = hosts.pairingCode();
        if (!code) throw std::runtime_error("no code on the host's screen");
        viewer = &hosts.startViewer();
        screen.emplace(hosts.viewer, viewer->pid());
        person.emplace(hosts.viewer);
        hosts.openTheViewer(*screen, *person);
        if (byAddress) {
            if (!screen->focus(*person, "Tailscale address, like 100.101.102.103"))
                throw std::runtime_error(screen->dump());
            person->type(SecondHost::hereAddress);
            person->key("Return");
        } else if (!screen->click(*person, "Pair…", 20s)) {
            throw std::runtime_error(screen->dump());
        }
        auto heading = "Pair with " + (byAddress ? std::string(SecondHost::hereAddress) : hostName);
        if (!screen->frame(heading)) throw std::runtime_error(screen->dump());
        return *code;
    }
    /// The person connects with the paired host's card: its Connect button spans the card.
    bool connectWithTheCard() {
        for (int i = 0; i < 100; ++i) {
            auto buttons = screen->frames("Connect");
            if (buttons.size() == 2) {
                auto& card = buttons[0].width > buttons[1].width ? buttons[0] : buttons[1];
                person->click(int(card.midX()), int(card.midY()));
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool says(const std::string& text, Duration patience = 20s) {
        return screen->nameContaining(text, patience).has_value();
    }
};

TEST(ViewerEndToEnd, AWrongCodeAStoppedHostAndATakeOverEachHaveTheirOwnWords) {
    // Reached at its address, so that a host that is not running refuses rather than vanishes.
    Paired paired(Look::dark);
    auto code = paired.toThePairingPage(true);
    auto& person = *paired.person;

    // A wrong code, then the right one.
    person.type(PairingSecret::random().code());
    person.key("Return");
    EXPECT_TRUE(paired.says("That code didn't work. Check that the pairing window is still open on the Mac"))
        << paired.screen->dump();
    paired.hosts.shot("wrong-code");
    ASSERT_TRUE(paired.screen->click(person, std::string("Pair with ") + SecondHost::hereAddress));
    person.key("ctrl+a");
    person.type(code);
    person.key("Return");
    ASSERT_TRUE(paired.says("Choose a window on " + paired.hostName)) << paired.screen->dump();

    // The host's program ends: the viewer says so in the host's name.
    paired.host->stop(5s);
    EXPECT_TRUE(paired.says("Mirlbeam isn't running on " + paired.hostName, 30s)) << paired.screen->dump();
    paired.hosts.shot("host-not-running");

    // It comes back with a phone paired meanwhile; the phone takes over.
    auto phone = pairEarlier(paired.hosts.host);
    paired.host = &paired.hosts.startHost();
    ASSERT_TRUE(paired.connectWithTheCard()) << paired.screen->dump();
    ASSERT_TRUE(paired.says("Choose a window on " + paired.hostName, 30s)) << paired.screen->dump();
    auto device = admittedDevice(phone);
    ASSERT_TRUE(device);
    EXPECT_TRUE(paired.says("Phone is using " + paired.hostName)) << paired.screen->dump();
    paired.hosts.shot("taken-over");
}

/// The host's window whose title holds `title`.
std::optional<ClientWindow> hostWindow(ViewerHosts& hosts, const std::string& title) {
    return hosts.host.waitForWindow(title, 0ms);
}

TEST(ViewerEndToEnd, RefitsOnResizingWorksTabsAndComesBackAfterACutLink) {
    Paired paired(Look::light);
    auto todo = paired.hosts.host.home() / "todo.txt";
    paired.hosts.mousepad(todo);
    ASSERT_TRUE(paired.hosts.host.waitForWindow("todo.txt", 15s));
    auto code = paired.toThePairingPage();
    auto& person = *paired.person;
    auto& screen = *paired.screen;
    person.type(code);
    person.key("Return");
    auto notes = screen.nameContaining("notes.txt - Mousepad", 30s);
    ASSERT_TRUE(notes) << screen.dump();
    ASSERT_TRUE(screen.click(person, *notes));
    ASSERT_TRUE(screen.frame("Remote window", 20s)) << screen.dump();

    // Resizing the viewer's window refits the host's window to it.
    auto viewerWindow = paired.hosts.viewer.waitForWindow(paired.hostName, 10s);
    ASSERT_TRUE(viewerWindow);
    auto before = hostWindow(paired.hosts, "notes.txt");
    ASSERT_TRUE(before);
    paired.hosts.viewer.run({"xdotool", "windowsize", std::to_string(viewerWindow->id), "1000", "520"});
    EXPECT_TRUE(eventually([&] {
        auto now = hostWindow(paired.hosts, "notes.txt");
        return now && (now->width != before->width || now->height != before->height);
    })) << "the host's window keeps its size";
    auto view = screen.frame("Remote window");
    auto fitted = hostWindow(paired.hosts, "notes.txt");
    ASSERT_TRUE(view && fitted);
    EXPECT_NEAR(double(fitted->width) / fitted->height, view->width / view->height, 0.05)
        << "the host's window takes the view's shape";
    paired.hosts.shot("resized");

    // A second tab, a switch between the two, and a close.
    // The menu lists the window without a tab first; the person takes it with the keys.
    ASSERT_TRUE(screen.click(person, "Add a tab"));
    std::this_thread::sleep_for(500ms);
    paired.hosts.shot("add-tab-menu");
    person.key("Down");
    person.key("Return");
    ASSERT_TRUE(eventually([&] { return screen.frames("Mousepad").size() == 2; })) << screen.dump();
    auto tabs = screen.frames("Mousepad");
    ASSERT_EQ(tabs.size(), 2u) << screen.dump();
    paired.hosts.shot("two-tabs");
    person.click(int(tabs[0].midX()), int(tabs[0].midY()));
    EXPECT_TRUE(eventually([&] { return screen.frames("Close tab").size() == 1; })) << screen.dump();
    ASSERT_TRUE(screen.click(person, "Close tab"));
    EXPECT_TRUE(eventually([&] { return screen.frames("Mousepad").size() == 1; })) << screen.dump();

    // The link is cut and restored: the viewer comes back by itself.
    paired.hosts.other.cut();
    EXPECT_TRUE(paired.says("The connection to " + paired.hostName + " was lost.", 60s))
        << paired.screen->dump();
    paired.hosts.shot("link-cut");
    paired.hosts.other.restore();
    EXPECT_TRUE(eventually([&] { return paired.screen->frame("Remote window", 1s).has_value(); }, 60s))
        << paired.screen->dump();
    EXPECT_EQ(paired.screen->frames("Mousepad").size(), 1u) << "its tab is back: " << paired.screen->dump();
    EXPECT_TRUE(eventually([&] { return showsAPicture(paired.hosts, *paired.screen); }, 10s))
        << "no picture after the link came back";
    paired.hosts.shot("link-restored");

    // The viewer's program starts again and is opened from its panel: the tab comes back with the visit.
    paired.viewer->stop(5s);
    paired.viewer = &paired.hosts.startViewer();
    paired.screen.emplace(paired.hosts.viewer, paired.viewer->pid());
    std::vector<ClientWindow> ownIcons;
    ASSERT_TRUE(eventually([&] { return (ownIcons = paired.hosts.viewer.trayIcons()).size() == 1; }));
    person.click(ownIcons[0].x + ownIcons[0].width / 2, ownIcons[0].y + ownIcons[0].height / 2);
    ASSERT_TRUE(paired.screen->click(person, "Open Another Mac…")) << paired.screen->dump();
    ASSERT_TRUE(paired.connectWithTheCard()) << paired.screen->dump();
    EXPECT_TRUE(eventually([&] { return paired.screen->frame("Remote window", 1s).has_value(); }, 30s))
        << paired.screen->dump();
    EXPECT_EQ(paired.screen->frames("Mousepad").size(), 1u)
        << "its tab is not back: " << paired.screen->dump();
    EXPECT_TRUE(eventually([&] { return showsAPicture(paired.hosts, *paired.screen); }, 10s))
        << "no picture after the restart";
    paired.hosts.shot("restarted");

    // Someone at the host opens the viewer's tabs from the host's panel: the card lists the tab, another
    // app is chosen and opens as a tab in the viewer, and a press on the first tab's row closes it there.
    FormWindow form(paired.hosts.host, "org.example.Form");
    auto icons = paired.hosts.host.trayIcons();
    std::erase_if(icons, [](const ClientWindow& icon) { return icon.wmClass != "Mirlbeam"; });
    ASSERT_EQ(icons.size(), 1u);
    Person atTheHost(paired.hosts.host);
    atTheHost.click(icons[0].x + icons[0].width / 2, icons[0].y + icons[0].height / 2);
    Controls hostScreen(paired.hosts.host, paired.host->pid());
    ASSERT_TRUE(hostScreen.click(atTheHost, "Choose more apps…")) << hostScreen.dump();
    // The menu lists the one app without a tab; the person takes it with the keys.
    std::this_thread::sleep_for(300ms);
    atTheHost.key("Down");
    atTheHost.key("Return");
    EXPECT_TRUE(eventually([&] { return paired.screen->frames("org.example.Form").size() == 1; }))
        << "the chosen app is not a tab: " << paired.screen->dump();
    EXPECT_TRUE(eventually([&] { return hostScreen.frames("org.example.Form").size() == 1; }))
        << "the card does not list the new tab: " << hostScreen.dump();
    paired.hosts.shot("panel-with-the-viewers-tabs", ViewerHosts::Side::hosts);
    ASSERT_TRUE(hostScreen.click(atTheHost, "Mousepad")) << hostScreen.dump();
    EXPECT_TRUE(eventually([&] { return paired.screen->frames("Mousepad").empty(); }))
        << "its tab is still open: " << paired.screen->dump();

    // Then switches sharing off in its panel: the viewer says so.
    ASSERT_TRUE(hostScreen.click(atTheHost, "Sharing")) << hostScreen.dump();
    EXPECT_TRUE(paired.says("Sharing is off on " + paired.hostName)) << paired.screen->dump();
    paired.hosts.shot("sharing-off");
}

/// Where the host's pointer is.
std::pair<int, int> hostPointer(ViewerHosts& hosts) {
    auto out = hosts.host.capture({"xdotool", "getmouselocation", "--shell"}).output;
    std::pair<int, int> at;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0) at.first = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) at.second = std::stoi(line.substr(2));
    }
    return at;
}

TEST(ViewerEndToEnd, OpensByARowsActionSwitchesPrivacyByItsToggleAndHoversOnlyWhileActive) {
    using platform::AccessibleRole;
    Paired paired(Look::dark);
    auto code = paired.toThePairingPage();
    auto& person = *paired.person;
    auto& screen = *paired.screen;
    person.type(code);
    person.key("Return");

    // The editor's row opens it with its accessible action alone, as a screen reader does.
    auto notes = screen.nameContaining("notes.txt - Mousepad", 30s);
    ASSERT_TRUE(notes) << screen.dump();
    ASSERT_TRUE(screen.act(*notes, AccessibleRole::other)) << screen.dump();
    auto remote = screen.frame("Remote window", 20s);
    ASSERT_TRUE(remote) << "the row's action opened nothing: " << screen.dump();

    // The toolbar's privacy switch, toggled the same way, covers the host's screen and uncovers it.
    ASSERT_TRUE(screen.act("Privacy Mode", AccessibleRole::checkBox)) << screen.dump();
    EXPECT_TRUE(
        eventually([&] { return screen.isChecked("Privacy Mode", AccessibleRole::checkBox) == true; }));
    EXPECT_TRUE(eventually(
        [&] { return paired.host->output().find("the screens are covered") != std::string::npos; }, 10s))
        << paired.host->output();
    paired.hosts.shot("privacy-by-toggle");
    ASSERT_TRUE(screen.act("Privacy Mode", AccessibleRole::checkBox));
    EXPECT_TRUE(
        eventually([&] { return screen.isChecked("Privacy Mode", AccessibleRole::checkBox) == false; }));

    // Another window is the active one: the pointer crossing the viewer moves nothing on the host.
    FormWindow other(paired.hosts.viewer, "org.example.Elsewhere");
    auto viewerWindow = paired.hosts.viewer.waitForWindow(paired.hostName, 10s);
    ASSERT_TRUE(viewerWindow);
    ASSERT_TRUE(eventually([&] { return paired.hosts.viewer.activeWindow() != viewerWindow->id; }, 5s));
    // Once the host's pointer is still: the curtain going down puts it back where it was.
    auto before = hostPointer(paired.hosts);
    ASSERT_TRUE(eventually(
        [&] {
            auto was = std::exchange(before, hostPointer(paired.hosts));
            std::this_thread::sleep_for(1s);
            return (before = hostPointer(paired.hosts)) == was;
        },
        15s));
    for (int step = 0; step < 10; ++step)
        person.moveTo(int(remote->x + remote->width * (0.1 + 0.08 * step)), int(remote->y + 10 + step));
    std::this_thread::sleep_for(1s);
    paired.hosts.shot("hover-inactive");
    EXPECT_EQ(hostPointer(paired.hosts), before) << "an inactive viewer sent hovers";

    // Active again, the same moves do.
    paired.hosts.viewer.run({"xdotool", "windowactivate", std::to_string(viewerWindow->id)});
    ASSERT_TRUE(eventually([&] { return paired.hosts.viewer.activeWindow() == viewerWindow->id; }, 5s));
    int lastX = 0, lastY = 0;
    for (int step = 0; step < 10; ++step) {
        lastX = int(remote->x + remote->width * (0.1 + 0.08 * step));
        lastY = int(remote->y + 12 + step);
        person.moveTo(lastX, lastY);
    }
    EXPECT_TRUE(eventually([&] { return hostPointer(paired.hosts) != before; }, 5s)) << "no hover at all";

    // The other window becomes the active one, away from the pointer, which stays over the picture:
    // the hover ends as if the pointer had left, and the host's pointer goes back.
    auto elsewhere = other.now();
    ASSERT_FALSE(lastX >= elsewhere.x && lastX < elsewhere.x + elsewhere.width && lastY >= elsewhere.y &&
                 lastY < elsewhere.y + elsewhere.height)
        << "the pointer is over the other window, which would end the hover by itself";
    paired.hosts.viewer.run({"xdotool", "windowactivate", std::to_string(elsewhere.id)});
    ASSERT_TRUE(eventually([&] { return paired.hosts.viewer.activeWindow() == elsewhere.id; }, 5s));
    EXPECT_TRUE(eventually([&] { return hostPointer(paired.hosts) == before; }, 5s))
        << "the hover went on after the viewer stopped being the active window";
}

INSTANTIATE_TEST_SUITE_P(Looks, ViewerEndToEnd, ::testing::Values(Look::light, Look::dark),
                         [](const auto& test) { return test.param == Look::dark ? "dark" : "light"; });

}  // namespace
}  // namespace mirl::desktop
