// The test desktop itself, for real: its start, a real application on it, the person's hands, two
// desktops at once, the system bus, and the scripted device against a listener on the host's port.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/RawInput.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xutil.h>

#include "tests/desktop/XConnection.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

/// A red square that asks the desktop's tray to dock it, as a toolkit's XEmbed tray icon does.
class DockedIcon {
  public:
    explicit DockedIcon(TestDesktop& desktop) : display_(openDisplay(desktop.displayName())) {
        Display* display = display_.get();
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0xff0000;
        window_ = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 24, 24, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel, &attributes);
        // Toolkits say how big their icon wants to be; a tray built on GTK's sockets sizes it so.
        XSizeHints size{};
        size.flags = PMinSize | PBaseSize;
        size.min_width = size.min_height = size.base_width = size.base_height = 24;
        XSetWMNormalHints(display, window_, &size);
        long info[] = {0, 1};  // version 0, mapped
        Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
        XChangeProperty(display, window_, embedInfo, embedInfo, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(info), 2);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = *desktop.trayWindow();
        request.xclient.message_type = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = CurrentTime;
        request.xclient.data.l[1] = 0;  // dock
        request.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(display, request.xclient.window, False, NoEventMask, &request);
        XSync(display, False);
    }
    ~DockedIcon() { XDestroyWindow(display_.get(), window_); }
    WindowId id() const { return window_; }

  private:
    DisplayPointer display_;
    Window window_ = 0;
};

/// The icon's place in the tray once it is docked there at a size a person can click.
std::optional<ClientWindow> docked(TestDesktop& desktop, const DockedIcon& icon) {
    for (int i = 0; i < 300; ++i, std::this_thread::sleep_for(10ms))
        for (auto& found : desktop.trayIcons())
            if (found.id == icon.id() && found.width >= 16 && found.height >= 16) return found;
    return std::nullopt;
}

struct Colour {
    int x, y;
    const char* name;  ///< As ImageMagick writes it: "srgb(255,0,0)".
};

/// Takes screenshots until each point shows its colour, for a second or so: a window that is mapped
/// or moved may be painted a moment later, the more so under a compositor. The last mismatches, if any.
std::string screenShows(TestDesktop& desktop, const fs::path& png,
                        const std::function<std::vector<Colour>()>& expected) {
    std::string mismatches;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(100ms);
        auto colours = expected();
        desktop.screenshot(png);
        std::string format;
        for (const auto& colour : colours)
            format += "%[pixel:p{" + std::to_string(colour.x) + "," + std::to_string(colour.y) + "}]\n";
        auto& convert = desktop.launch({"convert", png.string(), "-format", format, "info:"});
        convert.wait(10s);
        std::istringstream seen(convert.output());
        mismatches.clear();
        for (const auto& colour : colours) {
            std::string name;
            std::getline(seen, name);
            if (name != colour.name)
                mismatches += std::to_string(colour.x) + "," + std::to_string(colour.y) + " is " + name +
                              ", not " + colour.name + "\n";
        }
        if (mismatches.empty()) break;
    }
    return mismatches;
}

long long milliseconds(Duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

/// An xterm with a title of its own, listed once it is on screen.
ClientWindow openXterm(TestDesktop& desktop, const std::string& title) {
    auto& xterm = desktop.launch({"xterm", "-T", title});
    auto window = desktop.waitForWindow(title);
    if (!window) throw std::runtime_error("no xterm window:\n" + xterm.output());
    EXPECT_EQ(window->pid, xterm.pid());
    return *window;
}

TEST(Desktop, StartsInAboutASecondAndThePersonTypesIntoAnXterm) {
    TestDesktop desktop;
    std::cout << "The desktop started in " << milliseconds(desktop.startupTime()) << " ms\n";
    RecordProperty("startupMs", std::to_string(milliseconds(desktop.startupTime())));
    EXPECT_LT(desktop.startupTime(), 3s);
    EXPECT_FALSE(desktop.hasCompositor());
    ASSERT_TRUE(desktop.trayWindow());
    DockedIcon icon(desktop);
    auto place = docked(desktop, icon);
    ASSERT_TRUE(place) << "the tray did not take the icon";
    EXPECT_GT(place->y, desktop.screenHeight() - 40) << "in the panel at the bottom";

    // A program gets its three standard descriptors and none of the test's (its X connections).
    auto& shell = desktop.launch({"sh", "-c", "ls /proc/$$/fd"});
    ASSERT_TRUE(shell.wait(5s));
    EXPECT_EQ(shell.output(), "0\n1\n2\n");

    auto xterm = openXterm(desktop, "typing here");
    EXPECT_EQ(xterm.wmClass, "XTerm");
    EXPECT_GT(xterm.width, 100);
    EXPECT_GT(xterm.height, 100);
    EXPECT_LE(xterm.x + xterm.width, desktop.screenWidth());
    EXPECT_LE(xterm.y + xterm.height, desktop.screenHeight());

    // Typed by the person: it reaches the shell, and the server reports it from the local devices.
    RawInputSources sources(desktop);
    Person person(desktop);
    person.click(xterm.centreX(), xterm.centreY());
    person.type("echo 'Hi, \"there\"' > $HOME/out\n");
    auto out = desktop.home() / "out";
    for (int i = 0; i < 300 && test::readFile(out).empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(test::readFile(out), "Hi, \"there\"\n");
    auto seen = sources.take();
    EXPECT_EQ(seen.count(person.mouseId()), 1u);
    EXPECT_GT(seen.count(person.keyboardId()), 20u);
    EXPECT_EQ(seen.size(), seen.count(person.mouseId()) + seen.count(person.keyboardId()));

    // The screenshot shows the xterm's white page where the window list puts it, on a black desktop.
    auto shot = TestDesktop::screenshotFolder() / "openbox-xterm.png";
    EXPECT_EQ(
        screenShows(desktop, shot,
                    [&] {
                        return std::vector<Colour>{
                            {xterm.x + xterm.width - 10, xterm.y + xterm.height - 10, "srgb(255,255,255)"},
                            {xterm.x + xterm.width + 50, xterm.y + xterm.height + 50, "srgb(0,0,0)"},
                            {place->centreX(), place->centreY(), "srgb(255,0,0)"}};
                    }),
        "");
}

TEST(Desktop, TwoRunSideBySideWithDifferentWindowManagersAndTrays) {
    TestDesktop first;
    TestDesktop second({.windowManager = WindowManager::xfwm4, .tray = Tray::trayer, .compositor = true});
    std::cout << "With xfwm4 and trayer, the desktop started in " << milliseconds(second.startupTime())
              << " ms\n";
    EXPECT_NE(first.displayName(), second.displayName());
    EXPECT_NE(first.home(), second.home());
    EXPECT_NE(first.environment().at("DBUS_SESSION_BUS_ADDRESS"),
              second.environment().at("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_FALSE(first.hasCompositor());
    EXPECT_TRUE(second.hasCompositor());
    EXPECT_TRUE(first.trayWindow());
    ASSERT_TRUE(second.trayWindow());
    DockedIcon icon(second);
    auto place = docked(second, icon);
    ASSERT_TRUE(place) << "trayer did not take the icon";

    auto xterm = openXterm(second, "on the second");
    for (const auto& window : first.windows()) EXPECT_NE(window.title, "on the second");

    // Under the compositor too, the screenshot shows what is on the screen.
    auto shot = TestDesktop::screenshotFolder() / "xfwm4-compositor-xterm.png";
    EXPECT_EQ(
        screenShows(second, shot,
                    [&] {
                        // The tray moves its icons while it grows to fit them.
                        if (auto now = docked(second, icon)) place = now;
                        return std::vector<Colour>{
                            {xterm.x + xterm.width - 10, xterm.y + xterm.height - 10, "srgb(255,255,255)"},
                            {place->centreX(), place->centreY(), "srgb(255,0,0)"}};
                    }),
        "");
}

TEST(Desktop, SystemBusCarriesAvahi) {
    TestDesktop desktop({.tray = Tray::none, .withSystemBus = true});
    std::cout << "With Avahi, the desktop started in " << milliseconds(desktop.startupTime()) << " ms\n";
    EXPECT_THROW(TestDesktop({.tray = Tray::none, .withSystemBus = true}), std::runtime_error);

    // Published by one client of the daemon and resolved by another, on loopback.
    auto& publisher = desktop.launch({"avahi-publish", "-s", "Desktop-probe", "_mirlbeam._tcp", "47800"});
    auto& browser = desktop.launch({"avahi-browse", "-rp", "_mirlbeam._tcp"});
    const std::string resolved = "=;lo;IPv4;Desktop-probe;_mirlbeam._tcp;local;";
    for (int i = 0; i < 500 && browser.output().find(resolved) == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    auto found = browser.output();
    EXPECT_NE(found.find(resolved), std::string::npos) << found << publisher.output();
    EXPECT_NE(found.find(";127.0.0.1;47800;"), std::string::npos) << found;
}

/// A listener on the host's port that answers a paired device's hello with its own and a ping.
class MiniHost {
  public:
    explicit MiniHost(const PairingSecret& secret) : secret_(secret), queue_("test.host") {
        queue_.sync([&] {
            auto made = MirlListener::create(queue_, MirlConnection::listenerParameters({secret}), 47800);
            if (!made) throw std::runtime_error(made.error().description);
            listener_ = *made;
            listener_->onConnection = [this](std::shared_ptr<Transport> transport) {
                auto connection = std::make_shared<MirlConnection>(std::move(transport), queue_);
                connection->onMessage = [this, link = connection.get()](const Message& message) {
                    if (auto* hello = message.as<msg::Hello>(); hello && secret_.verify(hello->hello.proof)) {
                        link->send(msg::Hello{{"Host", 2, "host-id", std::nullopt, std::nullopt}});
                        link->send(msg::Ping{1});
                    }
                    if (auto* ping = message.as<msg::Ping>()) echoed_.set_value(ping->id);
                };
                connections_.push_back(connection);
                connection->start();
            };
            listener_->start();
        });
    }
    ~MiniHost() {
        queue_.sync([this] {
            for (auto& connection : connections_) connection->connection().cancel();
            listener_->cancel();
        });
        queue_.sync([this] { connections_.clear(); });
    }
    std::future<std::uint32_t> echo() { return echoed_.get_future(); }

  private:
    PairingSecret secret_;
    std::promise<std::uint32_t> echoed_;
    AsioQueue queue_;
    std::shared_ptr<MirlListener> listener_;
    std::vector<std::shared_ptr<MirlConnection>> connections_;
};

TEST(ScriptedDevice, SaysHelloToAListenerOnTheHostPortAndEchoesItsPing) {
    auto secret = PairingSecret::random();
    MiniHost host(secret);
    auto echo = host.echo();

    ScriptedDevice stranger({"127.0.0.1", 47800}, PairingSecret::random());
    EXPECT_FALSE(stranger.connect());
    ASSERT_TRUE(stranger.closeError());
    EXPECT_TRUE(stranger.closeError()->isTls()) << stranger.closeError()->description;

    ScriptedDevice device({"127.0.0.1", 47800}, secret);
    ASSERT_TRUE(device.connect());
    device.hello();
    auto hello = device.waitFor<msg::Hello>();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->hello.deviceID, "host-id");
    ASSERT_EQ(echo.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(echo.get(), 1u);
    EXPECT_FALSE(device.waitFor<msg::Hello>(50ms)) << "one hello only";
    EXPECT_EQ(device.received().size(), 2u);

    device.disconnect();
    EXPECT_TRUE(device.waitForClose());
    EXPECT_FALSE(device.closeError());
}

}  // namespace
}  // namespace mirl::desktop
