// The menu panel of the real program on a real desktop, worked with a person's mouse and keys: it opens
// from the tray icon at the bottom of the screen, upwards; Esc, a click on another window and a second
// press close it; its sharing switch stops and starts the listener; with a device connected its card
// names the device, the app it views, the round trip and the frame rate, and its Disconnect reaches
// the device; the settings window asks before allowing terminals and writes and removes the login
// entry. Screenshots of its states and of the settings and away windows, light and dark, with and
// without a compositor, at scale 1 and 2, go to the screenshot folder.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "kit/base/UniqueFd.h"
#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* panelTitle = "Mirlbeam";
/// Longer than the panel's guard against a press that closed it opening it again.
constexpr auto pastTheGuard = 400ms;

/// The panel's width in points, which tells it from the program's alerts of the same title.
constexpr int panelWidth = 340;

/// A panel at the desktop's scale 1 or 2.
bool isPanel(const ClientWindow& window) {
    return window.title == panelTitle && (window.width == panelWidth || window.width == 2 * panelWidth);
}

std::optional<ClientWindow> panelWindow(TestDesktop& desktop) {
    for (const auto& window : desktop.windows())
        if (isPanel(window) && window.viewable) return window;
    return std::nullopt;
}

std::optional<ClientWindow> alertWindow(TestDesktop& desktop) {
    std::optional<ClientWindow> found;
    eventually(
        [&] {
            for (const auto& window : desktop.windows())
                if (window.title == panelTitle && window.viewable && !isPanel(window)) found = window;
            return found.has_value();
        },
        5s);
    return found;
}

/// The program's tray icon, once the tray shows it and has stopped moving it about while it grows.
ClientWindow trayIcon(TestDesktop& desktop) {
    std::optional<ClientWindow> icon, before;
    auto place = [](const std::optional<ClientWindow>& w) {
        return w ? std::tuple{w->x, w->y, w->width, w->height} : std::tuple{0, 0, 0, 0};
    };
    if (!eventually([&] {
            before = icon;
            icon.reset();
            for (const auto& found : desktop.trayIcons())
                if (found.wmClass == "Mirlbeam" && found.width > 4 && found.width < 100) icon = found;
            if (icon && before && place(icon) == place(before)) return true;
            std::this_thread::sleep_for(200ms);
            return false;
        }))
        throw std::runtime_error("no tray icon");
    return *icon;
}

/// Presses the tray icon and waits for the panel to be open or closed.
bool pressIcon(TestDesktop& desktop, Person& person, bool open, int button = 1) {
    auto icon = trayIcon(desktop);
    person.click(icon.centreX(), icon.centreY(), button);
    return eventually([&] { return panelWindow(desktop).has_value() == open; }, 5s);
}

/// Whether the program's port takes connections.
bool listening() {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(host.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void preferLook(TestDesktop& desktop, bool dark) {
    auto& portal = desktop.launch({MIRL_FAKE_PORTAL, dark ? "1" : "2"});
    if (!eventually([&] { return portal.output().find("ready") != std::string::npos; }, 5s))
        throw std::runtime_error("the desktop portal did not start: " + portal.output());
}

TEST(Panel, OpensFromTheTrayWorksAndClosesLikeAMenu) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    FormWindow form(desktop, "org.example.Form");
    Process& program = desktop.launchProgram({}, accessibleEnvironment());
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    ASSERT_TRUE(show(*device, listedWindow(*device, "Form").id)) << program.output();
    Person person(desktop);
    Controls controls(desktop, program.pid());

    // Above the tray at the bottom, 6 points above its icon.
    ASSERT_TRUE(pressIcon(desktop, person, true)) << program.output();
    auto panel = *panelWindow(desktop);
    auto icon = trayIcon(desktop);
    EXPECT_EQ(panel.width, panelWidth);
    EXPECT_EQ(panel.y + panel.height, icon.y - 6) << "the panel opens upwards from a bottom tray";
    EXPECT_GE(panel.x, 8);
    EXPECT_LE(panel.x + panel.width, desktop.screenWidth() - 8);

    // The card names the device and says what it does, its round trip once the first ping came back.
    EXPECT_TRUE(controls.frame("Phone"));
    auto detail = controls.nameContaining("Viewing ");
    ASSERT_TRUE(detail) << controls.dump();
    EXPECT_NE(detail->find("Viewing org.example.Form"), std::string::npos) << *detail;
    bool measured = eventually(
        [&] {
            auto now = controls.nameContaining("Viewing ", 1s);
            return now && now->find(" ms") != std::string::npos && now->find(" fps") != std::string::npos;
        },
        15s);
    EXPECT_TRUE(measured) << controls.nameContaining("Viewing ").value_or("");
    desktop.screenshot(TestDesktop::screenshotFolder() / "panel-connected-at-the-tray.png");
    ASSERT_TRUE(controls.click(person, "Disconnect"));
    EXPECT_TRUE(device->waitForClose(5s)) << "Disconnect reaches the device";
    EXPECT_TRUE(panelWindow(desktop)) << "the panel stays open";

    person.key("Escape");
    EXPECT_TRUE(eventually([&] { return !panelWindow(desktop); }, 5s)) << "Esc closes it";

    // The sharing switch stops the listener and starts it again; the panel stays open.
    std::this_thread::sleep_for(pastTheGuard);
    ASSERT_TRUE(pressIcon(desktop, person, true));
    ASSERT_TRUE(controls.click(person, "Sharing"));
    EXPECT_TRUE(eventually([] { return !listening(); }, 5s));
    EXPECT_TRUE(controls.frame("Sharing is off"));
    ASSERT_TRUE(controls.click(person, "Sharing"));
    EXPECT_TRUE(eventually([] { return listening(); }, 5s));
    EXPECT_TRUE(panelWindow(desktop));

    // A click on another window closes it; so does a second press on the icon.
    person.click(form.window().centreX(), form.window().centreY());
    EXPECT_TRUE(eventually([&] { return !panelWindow(desktop); }, 5s)) << "a click elsewhere closes it";
    std::this_thread::sleep_for(pastTheGuard);
    ASSERT_TRUE(pressIcon(desktop, person, true));
    std::this_thread::sleep_for(pastTheGuard);
    EXPECT_TRUE(pressIcon(desktop, person, false)) << "a second press closes it";
    std::this_thread::sleep_for(pastTheGuard);
    EXPECT_TRUE(pressIcon(desktop, person, true, 3)) << "the right button opens it too";
    person.key("Escape");
    ASSERT_TRUE(eventually([&] { return !panelWindow(desktop); }, 5s));

    // Starting the program again shows the panel. Not at once after the Escape: the window manager may
    // still be handing the focus back from the panel that closed, and the new one, losing it, would
    // close as at a click elsewhere (seen once under load, with the form window focused after).
    std::this_thread::sleep_for(pastTheGuard);
    desktop.launchProgram().wait(10s);
    EXPECT_TRUE(eventually([&] { return panelWindow(desktop).has_value(); }, 5s));
}

/// The program with a device that paired earlier admitted, and its panel open for the person.
class PanelWithADevice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(device) << program.output();
        ASSERT_TRUE(pressIcon(desktop, person, true)) << program.output();
    }

    TestDesktop desktop;
    PairingSecret secret = pairEarlier(desktop);
    Process& program = desktop.launchProgram({}, accessibleEnvironment());
    std::unique_ptr<ScriptedDevice> device = admittedDevice(secret);
    Person person{desktop};
    Controls controls{desktop, program.pid()};
};

TEST_F(PanelWithADevice, ForgetsItAfterAskingAndItsKeyNoLongerWorks) {
    ASSERT_TRUE(controls.click(person, "Paired devices")) << controls.dump();
    ASSERT_TRUE(controls.click(person, "Forget…")) << controls.dump();

    // The alert asks first, with the keyboard; "Cancel" keeps the device.
    auto alert = alertWindow(desktop);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(eventually([&] { return desktop.activeWindow() == alert->id; }, 5s))
        << "the alert has no keyboard";
    person.key("Escape");
    EXPECT_FALSE(device->waitForClose(1s)) << "a cancelled forget disconnected the device";

    std::this_thread::sleep_for(pastTheGuard);
    // The panel closed as the alert opened; it opens again with its lists closed.
    ASSERT_TRUE(eventually([&] { return !panelWindow(desktop); }, 5s));
    ASSERT_TRUE(pressIcon(desktop, person, true));
    ASSERT_TRUE(controls.click(person, "Paired devices")) << controls.dump();
    ASSERT_TRUE(controls.click(person, "Forget…")) << controls.dump();
    alert = desktop.waitForWindow("Mirlbeam", 5s);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(eventually([&] { return desktop.activeWindow() == alert->id; }, 5s))
        << "the alert has no keyboard";
    desktop.screenshot(TestDesktop::screenshotFolder() / "forget-alert.png");
    person.key("Return");  // "Forget"
    EXPECT_TRUE(device->waitForClose(5s)) << "the forgotten device stayed connected";
    EXPECT_FALSE(admittedDevice(secret)) << "the forgotten device's key still works";
}

/// The program's own settings file on `desktop`, as it stands.
std::string settingsFile(TestDesktop& desktop) {
    std::ifstream file(fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam" / "settings.ini");
    return {std::istreambuf_iterator<char>(file), {}};
}

/// Clicks the switch of the settings row titled `title`: the rightmost of the elements of that name, as
/// the row's title bears it too.
bool clickSwitch(Controls& controls, Person& person, const std::string& title) {
    if (!controls.frame(title)) return false;
    auto frames = controls.frames(title);
    auto rightmost = std::ranges::max(frames, {}, &Rect::x);
    person.click(static_cast<int>(rightmost.midX()), static_cast<int>(rightmost.midY()));
    return true;
}

TEST_F(PanelWithADevice, ItsSettingsAskBeforeAllowingTerminalsAndWriteTheLoginEntry) {
    ASSERT_TRUE(controls.click(person, "Settings…")) << controls.dump();
    ASSERT_TRUE(desktop.waitForWindow("Mirlbeam Settings", 5s));
    desktop.screenshot(TestDesktop::screenshotFolder() / "settings-at-the-tray.png");

    auto toldAllowed = [](const std::vector<Message>& messages) {
        return std::ranges::any_of(messages, [](const Message& message) {
            const auto* list = message.as<msg::TerminalList>();
            return list && list->list.isAllowed;
        });
    };
    // "Allow Terminal" asks first; declined, the device is told nothing and the setting stays off.
    ASSERT_TRUE(clickSwitch(controls, person, "Allow Terminal")) << controls.dump();
    auto alert = alertWindow(desktop);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(eventually([&] { return desktop.activeWindow() == alert->id; }, 5s))
        << "the alert has no keyboard";
    person.key("Escape");
    ASSERT_TRUE(eventually([&] { return !alertWindow(desktop); }, 5s));
    EXPECT_FALSE(device->waitUntil(toldAllowed, 1s)) << "a declined switch reached the device";
    EXPECT_EQ(settingsFile(desktop).find("allowsTerminal=true"), std::string::npos);
    desktop.screenshot(TestDesktop::screenshotFolder() / "settings-terminal-declined.png");

    // Allowed, the device learns that it may open terminals.
    ASSERT_TRUE(clickSwitch(controls, person, "Allow Terminal")) << controls.dump();
    alert = alertWindow(desktop);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(eventually([&] { return desktop.activeWindow() == alert->id; }, 5s))
        << "the alert has no keyboard";
    person.key("Return");  // "Allow"
    EXPECT_TRUE(device->waitUntil(toldAllowed, 5s)) << "the device was not told";
    EXPECT_TRUE(
        eventually([&] { return settingsFile(desktop).find("allowsTerminal=true") != std::string::npos; }));

    // "Open at Login" writes the desktop's autostart entry and removes it again.
    auto entry = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "autostart" /
                 "com.quenbarrowfields.mirlbeam.desktop";
    ASSERT_TRUE(clickSwitch(controls, person, "Open at Login")) << controls.dump();
    EXPECT_TRUE(eventually([&] { return fs::exists(entry); }, 5s)) << "no autostart entry";
    ASSERT_TRUE(clickSwitch(controls, person, "Open at Login")) << controls.dump();
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }, 5s)) << "the autostart entry stayed";
}

/// Whether the settings file holds `line`, once it does.
bool settingsSay(TestDesktop& desktop, const std::string& line) {
    return eventually([&] { return settingsFile(desktop).find(line) != std::string::npos; }, 5s);
}

TEST_F(PanelWithADevice, EachSwitchDoesThroughTheAccessibilityBusWhatItsClickDoesOnce) {
    using platform::AccessibleRole;
    ASSERT_TRUE(controls.click(person, "Settings…")) << controls.dump();
    ASSERT_TRUE(desktop.waitForWindow("Mirlbeam Settings", 5s));
    auto answer = [&](const char* key) {
        auto alert = alertWindow(desktop);
        if (!alert) return false;
        if (!eventually([&] { return desktop.activeWindow() == alert->id; }, 5s)) return false;
        person.key(key);
        return eventually([&] { return !alertWindow(desktop); }, 5s);
    };
    auto terminalOn = [&] { return controls.isChecked("Allow Terminal", AccessibleRole::checkBox); };

    // "Allow Terminal" asks first; declined, it stays off; allowed, it is on and the device is told.
    ASSERT_TRUE(controls.act("Allow Terminal", AccessibleRole::checkBox)) << controls.dump();
    ASSERT_TRUE(answer("Escape")) << "no question, or it stayed";
    EXPECT_EQ(terminalOn(), false) << "a declined switch shows on";
    EXPECT_EQ(settingsFile(desktop).find("allowsTerminal=true"), std::string::npos);
    desktop.screenshot(TestDesktop::screenshotFolder() / "settings-terminal-declined-by-toggle.png");
    ASSERT_TRUE(controls.act("Allow Terminal", AccessibleRole::checkBox));
    ASSERT_TRUE(answer("Return"));  // "Allow"
    EXPECT_TRUE(device->waitUntil(
        [](const std::vector<Message>& messages) {
            return std::ranges::any_of(messages, [](const Message& message) {
                const auto* list = message.as<msg::TerminalList>();
                return list && list->list.isAllowed;
            });
        },
        5s))
        << "the device was not told";
    EXPECT_TRUE(settingsSay(desktop, "allowsTerminal=true"));
    EXPECT_TRUE(eventually([&] { return terminalOn() == true; }));

    // "Open at Login" writes the autostart entry and removes it.
    auto entry = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "autostart" /
                 "com.quenbarrowfields.mirlbeam.desktop";
    ASSERT_TRUE(controls.act("Open at Login", AccessibleRole::checkBox));
    EXPECT_TRUE(eventually([&] { return fs::exists(entry); }, 5s)) << "no autostart entry";
    ASSERT_TRUE(controls.act("Open at Login", AccessibleRole::checkBox));
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }, 5s)) << "the autostart entry stayed";

    // The privacy switches store the opposite, and the first gates the second.
    const char* cover = "Let devices cover this Mac's screen";
    const char* ignore = "Ignore this Mac's mouse and keyboard meanwhile";
    ASSERT_TRUE(controls.act(cover, AccessibleRole::checkBox));
    EXPECT_TRUE(settingsSay(desktop, "refusesPrivacy=true"));
    EXPECT_TRUE(eventually([&] { return controls.isEnabled(ignore, AccessibleRole::checkBox) == false; }));
    ASSERT_TRUE(controls.act(cover, AccessibleRole::checkBox));
    EXPECT_TRUE(settingsSay(desktop, "refusesPrivacy=false"));
    ASSERT_TRUE(controls.act(ignore, AccessibleRole::checkBox));
    EXPECT_TRUE(settingsSay(desktop, "privacyLeavesInput=true"));
    EXPECT_TRUE(eventually([&] { return controls.isChecked(ignore, AccessibleRole::checkBox) == false; }));

    // Sharing, toggled as a screen reader does: the listener stops, once, and starts again.
    std::this_thread::sleep_for(pastTheGuard);
    ASSERT_TRUE(pressIcon(desktop, person, true));
    ASSERT_TRUE(controls.act("Sharing", AccessibleRole::checkBox)) << controls.dump();
    EXPECT_TRUE(eventually([] { return !listening(); }, 5s)) << "sharing stayed on";
    EXPECT_TRUE(controls.frame("Sharing is off"));
    EXPECT_EQ(controls.isChecked("Sharing", AccessibleRole::checkBox), false);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(listening()) << "one toggle turned sharing off and on again";
    ASSERT_TRUE(controls.act("Sharing", AccessibleRole::checkBox));
    EXPECT_TRUE(eventually([] { return listening(); }, 5s));
    EXPECT_TRUE(eventually([&] { return controls.isChecked("Sharing", AccessibleRole::checkBox) == true; }));
}

/// The luma, 0 to 255, of each pixel of `area` of a screenshot, row by row.
std::vector<int> lumas(TestDesktop& desktop, const fs::path& png, const ClientWindow& area) {
    auto crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                std::to_string(area.x) + "+" + std::to_string(area.y);
    auto text = desktop.capture({"convert", png.string(), "-crop", crop, "+repage", "-depth", "8", "txt:-"});
    std::vector<int> out;
    std::istringstream lines(text.output);
    for (std::string line; std::getline(lines, line);) {
        auto open = line.find(": (");
        if (open == std::string::npos) continue;
        int r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str() + open + 3, "%d,%d,%d", &r, &g, &b) == 3)
            out.push_back((2126 * r + 7152 * g + 722 * b) / 10000);
    }
    return out;
}

/// Whether the icon at `icon` stands out on the tray behind it by at least half the range of luma,
/// in a screenshot saved as `png`: the tray is read at the icon's corner, where the shape leaves it
/// showing, and the ink where the icon differs from it most.
bool standsClear(TestDesktop& desktop, const ClientWindow& icon, const fs::path& png, int& tray,
                 int& contrast) {
    desktop.screenshot(png);
    auto pixels = lumas(desktop, png, icon);
    if (pixels.empty()) return false;
    tray = pixels.front();
    contrast = 0;
    for (int luma : pixels) contrast = std::max(contrast, std::abs(luma - tray));
    return contrast >= 128;
}

struct TrayCase {
    Tray tray;
    std::string background;  ///< Empty for the tray's usual dark grey.
    bool doubled;
    std::string name() const {
        return std::string(tray == Tray::tint2 ? "tint2" : "trayer") +
               (background.empty() ? "-usual" : "-" + background.substr(1)) + (doubled ? "-2x" : "-1x");
    }
};

class TrayIconLooks : public ::testing::TestWithParam<TrayCase> {};

/// The icon is drawn in one ink that stands out on the tray behind it by at least half the range of
/// luma: its outline is there on a light tray as on a dark one.
TEST_P(TrayIconLooks, StandsClearOfTheTrayBehindIt) {
    const TrayCase look = GetParam();
    TestDesktop desktop({.tray = look.tray, .trayBackground = look.background});
    if (look.doubled) {
        ASSERT_TRUE(desktop.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}).succeeded());
    }
    Process& program = desktop.launchProgram();
    auto icon = trayIcon(desktop);
    auto png = TestDesktop::screenshotFolder() / ("tray-" + look.name() + ".png");
    int tray = 0, contrast = 0;
    EXPECT_TRUE(eventually([&] { return standsClear(desktop, icon, png, tray, contrast); }, 10s))
        << look.name() << ": the tray's luma is " << tray << ", the icon's farthest from it by " << contrast
        << "\n"
        << program.output();
    ClientWindow around = icon;
    around.x = std::max(0, icon.x - 3 * icon.width);
    around.y = icon.y - icon.height / 2;
    around.width = 5 * icon.width;
    around.height = 2 * icon.height;
    around.height = std::min(around.height, desktop.screenHeight() - around.y);
    desktop.run({"convert", png.string(), "-crop",
                 std::to_string(around.width) + "x" + std::to_string(around.height) + "+" +
                     std::to_string(around.x) + "+" + std::to_string(around.y),
                 "+repage", "-scale", "400%", png.string()});

    // A tray that tells its icons' colour has them drawn in it: here a red.
    if (look.tray != Tray::tint2 || look.doubled) return;
    auto trayWindow = desktop.trayWindow();
    ASSERT_TRUE(trayWindow);
    ASSERT_TRUE(desktop
                    .run({"xprop", "-id", std::to_string(*trayWindow), "-f", "_NET_SYSTEM_TRAY_COLORS", "32c",
                          "-set", "_NET_SYSTEM_TRAY_COLORS", "65535,0,0,65535,0,0,65535,65535,0,0,65535,0"})
                    .succeeded());
    auto told = TestDesktop::screenshotFolder() / ("tray-" + look.name() + "-told-red.png");
    auto red = [&] {
        desktop.screenshot(told);
        auto text = desktop.capture({"convert", told.string(), "-crop",
                                     std::to_string(icon.width) + "x" + std::to_string(icon.height) + "+" +
                                         std::to_string(icon.x) + "+" + std::to_string(icon.y),
                                     "+repage", "-fuzz", "10%", "-fill", "black", "+opaque", "#ff0000",
                                     "-format", "%[fx:mean]", "info:"});
        return std::atof(text.output.c_str()) > 0.02;
    };
    EXPECT_TRUE(eventually(red, 10s)) << "the icon did not take the tray's colour";
}

INSTANTIATE_TEST_SUITE_P(Trays, TrayIconLooks,
                         ::testing::Values(TrayCase{Tray::tint2, "#f2f2f2", false},
                                           TrayCase{Tray::tint2, "#f2f2f2", true},
                                           TrayCase{Tray::tint2, "", false}, TrayCase{Tray::tint2, "", true},
                                           TrayCase{Tray::trayer, "#f0f0f0", false},
                                           TrayCase{Tray::trayer, "#202020", true}),
                         [](const auto& each) {
                             auto name = each.param.name();
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST(TrayIconLook, FollowsTheTrayWhenItsBackgroundChanges) {
    TestDesktop desktop({.tray = Tray::tint2, .trayBackground = "#303030"});
    Process& program = desktop.launchProgram();
    auto icon = trayIcon(desktop);
    int tray = 0, contrast = 0;
    auto png = TestDesktop::screenshotFolder() / "tray-follows-dark.png";
    ASSERT_TRUE(eventually([&] { return standsClear(desktop, icon, png, tray, contrast); }, 10s))
        << "on dark: the tray's luma is " << tray << ", the icon's farthest from it by " << contrast;

    // The tray turns light and comes back (tint2 reads its look again on SIGUSR1).
    auto panel = desktop.folder() / "tint2rc";
    std::string text = test::readFile(panel);
    auto at = text.find("#303030");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "#f2f2f2");
    std::ofstream(panel) << text;
    desktop.service("tint2").signal(SIGUSR1);
    png = TestDesktop::screenshotFolder() / "tray-follows-light.png";
    EXPECT_TRUE(eventually(
        [&] {
            icon = trayIcon(desktop);
            return standsClear(desktop, icon, png, tray, contrast) && tray > 128;
        },
        15s))
        << "on light: the tray's luma is " << tray << ", the icon's farthest from it by " << contrast << "\n"
        << program.output();
}

/// One look of the panel's screenshots: light or dark, with or without a compositor, at scale 1 or 2.
struct Look {
    bool dark;
    bool compositor;
    bool doubled;
    std::string name() const {
        return std::string(dark ? "dark" : "light") + (compositor ? "-composited" : "-plain") +
               (doubled ? "-2x" : "-1x");
    }
};

class PanelLooks : public ::testing::TestWithParam<Look> {};

TEST_P(PanelLooks, Screenshots) {
    const Look look = GetParam();
    TestDesktop desktop({.windowManager = look.compositor ? WindowManager::xfwm4 : WindowManager::openbox,
                         .compositor = look.compositor});
    preferLook(desktop, look.dark);
    if (look.doubled) {
        auto merged = desktop.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"});
        ASSERT_TRUE(merged.succeeded());
    }
    auto secret = pairEarlier(desktop);
    FormWindow form(desktop, "org.example.Form");
    Process& program = desktop.launchProgram({}, accessibleEnvironment());
    Person person(desktop);
    Controls controls(desktop, program.pid());
    auto shot = [&](const std::string& state) {
        std::this_thread::sleep_for(500ms);
        desktop.screenshot(TestDesktop::screenshotFolder() / ("panel-" + state + "-" + look.name() + ".png"));
    };
    ASSERT_TRUE(pressIcon(desktop, person, true)) << look.name() << program.output();
    shot("no-device");
    person.key("Escape");
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    ASSERT_TRUE(show(*device, listedWindow(*device, "Form").id));
    std::this_thread::sleep_for(pastTheGuard);
    ASSERT_TRUE(pressIcon(desktop, person, true));
    // Once the round trip is known.
    eventually([&] { return controls.nameContaining(" fps", 1s).has_value(); }, 10s);
    shot("connected");
    // Qt tells the accessibility bus its frames in points, at the scale's half of pixels.
    const double scale = look.doubled ? 2 : 1;
    for (const char* row : {"Paired devices", "Reachability check"}) {
        auto frame = controls.frame(row);
        ASSERT_TRUE(frame) << controls.dump();
        person.click(static_cast<int>(frame->midX() * scale), static_cast<int>(frame->midY() * scale));
        std::this_thread::sleep_for(300ms);
    }
    shot("lists-open");
    // The menu of the apps that may have a tab of their own.
    if (auto choose = controls.frame("Choose apps…", 2s)) {
        person.click(static_cast<int>(choose->midX() * scale), static_cast<int>(choose->midY() * scale));
        shot("apps-menu");
        person.key("Escape");
    }
    person.key("Escape");
    if (!eventually([&] { return !panelWindow(desktop); }, 2s)) person.key("Escape");
    ASSERT_TRUE(eventually([&] { return !panelWindow(desktop); }, 5s));

    // The settings window and the away window, each opened from its row, on their own.
    for (auto [row, title, state] : {std::tuple{"Settings…", "Mirlbeam Settings", "settings"},
                                     std::tuple{"Set Up Away from Home…", "Away from Home", "away"}}) {
        std::this_thread::sleep_for(pastTheGuard);
        ASSERT_TRUE(pressIcon(desktop, person, true));
        auto frame = controls.frame(row);
        ASSERT_TRUE(frame) << controls.dump();
        person.click(static_cast<int>(frame->midX() * scale), static_cast<int>(frame->midY() * scale));
        auto window = desktop.waitForWindow(title, 5s);
        ASSERT_TRUE(window) << title;
        std::this_thread::sleep_for(500ms);
        auto png =
            TestDesktop::screenshotFolder() / ("window-" + std::string(state) + "-" + look.name() + ".png");
        desktop.screenshot(png);
        auto area = std::to_string(window->width) + "x" + std::to_string(window->height) + "+" +
                    std::to_string(window->x) + "+" + std::to_string(window->y);
        desktop.run({"convert", png.string(), "-crop", area, "+repage", png.string()});
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelLooks,
                         ::testing::Values(Look{false, false, false}, Look{false, false, true},
                                           Look{false, true, false}, Look{false, true, true},
                                           Look{true, false, false}, Look{true, false, true},
                                           Look{true, true, false}, Look{true, true, true}),
                         [](const auto& each) {
                             auto name = each.param.name();
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace mirl::desktop
