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
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "kit/base/UniqueFd.h"
#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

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

    // Starting the program again shows the panel.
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
