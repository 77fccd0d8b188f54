// The real host program on a real desktop, worked as a person and a device would: the pairing window's
// QR image read from the screen pairs a device, which is known again after a restart.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "MirlbeamHost/server/PairedPhones.h"
#include "kit/link/PairingSecret.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/SecondHost.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

// The tests also take this window's absence as a sign: that pairing is over, or was not offered.
constexpr const char* pairingTitle = "Pair an iPhone or iPad";

/// A device connected to the host once the host listens; nothing if it never does.
std::unique_ptr<ScriptedDevice> connectWhenListening(const PairingSecret& secret, Duration patience = 10s) {
    // The time is checked between tries, so a try begun just before the end still gets its own 2
    // s. Each try uses a new device, and a failed one is dropped before the pause.
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        auto device = std::make_unique<ScriptedDevice>(host, secret);
        if (device->connect(2s)) return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// The privacy state is taken as the sign that the host accepted the hello. A refused device gets
// an error message instead, so this gives false after 5 s or less.
bool admitted(ScriptedDevice& device) {
    return device.waitFor<msg::PrivacyState>(5s).has_value();
}

fs::path storeOf(TestDesktop& desktop) {
    return supportFolderOf(desktop) / "paired-phones.json";
}

// The secret comes from the screen alone and is used again after the restart, so the second half
// passes only if the first run stored the pairing where the second finds it.
TEST(Host, PairsFromTheQrImageAndKnowsTheDeviceAfterARestart) {
    TestDesktop desktop;
    Process& first = desktop.launchProgram();
    auto window = desktop.waitForWindow(pairingTitle, 10s);
    ASSERT_TRUE(window) << first.output();
    desktop.screenshot(TestDesktop::screenshotFolder() / "pairing-window.png");
    EXPECT_FALSE(desktop.trayIcons().empty()) << "the tray icon is there";

    // This reads the screen, so the window has to be up first; the wait above sees to that.
    auto secret = secretOnScreen(desktop);
    ASSERT_TRUE(secret) << "no pairing code in the QR image";
    ScriptedDevice device(host, *secret);
    ASSERT_TRUE(device.connect());
    device.hello("Test Phone", "test-phone", secret->proof(), std::nullopt);
    ASSERT_TRUE(admitted(device)) << first.output();
    auto greeting = device.waitFor<msg::Hello>(1s);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->hello.deviceID.size(), 36u) << "the host's own identifier";

    // The pairing window closes once the device is paired.
    for (int i = 0; i < 50 && desktop.waitForWindow(pairingTitle, 0ms); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop above looks up to 50 times, 100 ms apart, so the window has about 5 s to go before
    // this check counts.
    EXPECT_FALSE(desktop.waitForWindow(pairingTitle, 0ms));

    // SIGTERM ends the program in order.
    first.signal(SIGTERM);
    auto ended = first.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded()) << ended->text() << "\n" << first.output();
    // The device held its link open through the shutdown, so the close seen here comes from the
    // host's end.
    EXPECT_TRUE(device.waitForClose());

    // Known again after the restart, and no pairing window now that a device is paired.
    Process& second = desktop.launchProgram();
    auto again = connectWhenListening(*secret);
    ASSERT_TRUE(again) << second.output();
    again->hello("Test Phone", "test-phone", secret->proof(), std::nullopt);
    EXPECT_TRUE(admitted(*again)) << second.output();
    // Checked after the device is admitted, with 500 ms more for a late window to show itself.
    EXPECT_FALSE(desktop.waitForWindow(pairingTitle, 500ms));
}

// The steps build on each other: the first pairing puts a device in the store, and the forger, the
// silent crowd and the returning phone then all meet a host that listens for that device.
TEST(Host, RefusesWrongProofsAndSilentCrowdsButLetsThePairedDeviceIn) {
    TestDesktop desktop;
    Process& program = desktop.launchProgram();
    ASSERT_TRUE(desktop.waitForWindow(pairingTitle, 10s)) << program.output();
    auto secret = secretOnScreen(desktop);
    ASSERT_TRUE(secret);
    {
        // The block ends this device's life before the later steps, so its link does not take part
        // in them.
        ScriptedDevice paired(host, *secret);
        ASSERT_TRUE(paired.connect());
        paired.hello("Phone", "phone", secret->proof(), std::nullopt);
        ASSERT_TRUE(admitted(paired));
    }
    // Pairing ends with its window, and the host listens anew for its paired devices alone.
    ASSERT_TRUE(eventually([&] { return !desktop.waitForWindow(pairingTitle, 0ms); }));
    // The window's going can be seen from here but the change of listener cannot, hence a short
    // pause on top of the wait.
    std::this_thread::sleep_for(200ms);

    // The right key, the wrong proof: refused with a sentence.
    ScriptedDevice forger(host, *secret);
    // The connection itself succeeds because the key is right. The refusal therefore comes as a
    // message after the hello, unlike a withdrawn key, which already fails in the TLS handshake.
    ASSERT_TRUE(forger.connect());
    forger.hello("Forger", "forger", PairingSecret::random().proof(), std::nullopt);
    auto refusal = forger.waitFor<msg::Error>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, "This device isn't paired with the Mac any more.");
    EXPECT_TRUE(forger.waitForClose());

    // Seventeen devices that say nothing: the oldest is dropped.
    std::vector<std::unique_ptr<ScriptedDevice>> silent;
    // The vector keeps all the devices alive, so a link that closes was closed by the host. None
    // sends a hello.
    for (int i = 0; i < 17; ++i) {
        silent.push_back(std::make_unique<ScriptedDevice>(host, *secret));
        ASSERT_TRUE(silent.back()->connect());
    }
    EXPECT_TRUE(silent.front()->waitForClose(3s)) << "the seventeenth silent connection drops the oldest";
    // The second oldest must still be open: with 17 connected, one goes and 16 stay.
    EXPECT_FALSE(silent[1]->closed());

    // After two hundred more, the paired device still gets in, and a second device replaces it.
    for (int i = 0; i < 200; ++i) {
        // That makes 217 silent connections in all. Each must still be able to connect, though
        // earlier ones may be dropped meanwhile.
        silent.push_back(std::make_unique<ScriptedDevice>(host, *secret));
        ASSERT_TRUE(silent.back()->connect());
    }
    ScriptedDevice phone(host, *secret);
    ASSERT_TRUE(phone.connect());
    phone.hello("Phone", "phone", secret->proof(), std::nullopt);
    ASSERT_TRUE(admitted(phone)) << program.output();

    // The same device again: its old link goes, without being told it was replaced.
    ScriptedDevice phoneAgain(host, *secret);
    ASSERT_TRUE(phoneAgain.connect());
    // The identifier "phone" is the same as on the open link, which makes this a return of one
    // device and not a change of devices.
    phoneAgain.hello("Phone", "phone", secret->proof(), std::nullopt);
    ASSERT_TRUE(admitted(phoneAgain));
    EXPECT_TRUE(phone.waitForClose());
    // Looked for after the close, when nothing more can arrive on the old link, so no waiting time
    // is needed.
    EXPECT_FALSE(phone.waitFor<msg::Replaced>(0ms));
}

// The counterpart of the same phone coming back: here the identifiers and secrets differ, so the
// first device must be told who took its place before its link closes.
TEST(Host, ASecondPairedDeviceReplacesTheFirst) {
    TestDesktop desktop;
    auto phoneSecret = PairingSecret::random(), tabletSecret = PairingSecret::random();
    {
        // Two devices paired in an earlier run.
        auto store = PairedPhones::open(supportFolderOf(desktop));
        ASSERT_TRUE(store) << store.error();
        ASSERT_TRUE(store->add({"Phone", "phone", phoneSecret, ReferenceTime::now(), ReferenceTime::now()}));
        ASSERT_TRUE(
            store->add({"Tablet", "tablet", tabletSecret, ReferenceTime::now(), ReferenceTime::now()}));
    }
    Process& program = desktop.launchProgram();
    // No pairing window will show when the host is ready, as devices are already paired, so the
    // test tries to connect until it works.
    auto phone = connectWhenListening(phoneSecret);
    ASSERT_TRUE(phone) << program.output();
    phone->hello("Phone", "phone", phoneSecret.proof(), std::nullopt);
    ASSERT_TRUE(admitted(*phone));
    // A single try is enough here, since the phone's connection has shown that the host listens.
    ScriptedDevice tablet(host, tabletSecret);
    ASSERT_TRUE(tablet.connect());
    tablet.hello("Tablet", "tablet", tabletSecret.proof(), std::nullopt);
    ASSERT_TRUE(admitted(tablet));
    auto replaced = phone->waitFor<msg::Replaced>();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->by, "Tablet");
    EXPECT_TRUE(phone->waitForClose());
    EXPECT_FALSE(tablet.closed());
}

// The secret is read while the window is open and tried after it closes, with no device paired in
// between.
TEST(Host, ACodeWhoseWindowClosedUnusedNoLongerWorks) {
    TestDesktop desktop;
    Process& program = desktop.launchProgram();
    auto window = desktop.waitForWindow(pairingTitle, 10s);
    ASSERT_TRUE(window) << program.output();
    auto secret = secretOnScreen(desktop);
    ASSERT_TRUE(secret);

    Person person(desktop);
    // The click gives the window the keyboard focus, without which Escape would go elsewhere.
    person.click(window->centreX(), window->centreY());
    person.key("Escape");
    for (int i = 0; i < 50 && desktop.waitForWindow(pairingTitle, 0ms); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(desktop.waitForWindow(pairingTitle, 0ms)) << "Escape closes the pairing window";

    ScriptedDevice late(host, *secret);
    bool refused = false;
    // The listener may take a moment to drop the key after the window has gone, so an attempt that
    // still gets through does not end the test; up to 20 are made.
    for (int i = 0; i < 20 && !refused; ++i) {
        ScriptedDevice attempt(host, *secret);
        attempt.connect(1s);
        // The result of `connect` is left aside because the reason for the close decides. It has
        // to be a TLS error: a port where nobody listens would also end the attempt, but would not
        // show that the key was refused.
        refused = attempt.waitForClose(1s) && attempt.closeError() && attempt.closeError()->isTls();
    }
    EXPECT_TRUE(refused) << "the withdrawn key fails the handshake";
}

TEST(Host, AdvertisesItselfWithItsIdentifier) {
    TestDesktop desktop({.withSystemBus = true});
    Process& program = desktop.launchProgram();
    ASSERT_TRUE(desktop.waitForWindow(pairingTitle, 10s)) << program.output();
    std::string hostID;
    // The identifier is taken from the store file, apart from the network, so that the
    // advertisement can be compared with it. The file is read again until it holds one, up to 50
    // times.
    for (int i = 0; i < 50 && hostID.empty(); ++i) {
        std::string text = test::readFile(storeOf(desktop));
        // The text searched for is 10 characters long, so `at + 10` is the first character of the
        // value. It has no space after the colon and matches just that way of writing the JSON.
        if (auto at = text.find("\"hostID\":\""); at != std::string::npos) hostID = text.substr(at + 10, 36);
        if (hostID.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A file cut short would give fewer characters from `substr`, which this catches before the
    // long search on the network.
    ASSERT_EQ(hostID.size(), 36u);
    // Seen from another computer on the network, with the identifier in its TXT record.
    auto listing =
        browseFromSecondHost("_mirlbeam._tcp", {"\"id=" + hostID + "\"", ";192.0.2.1;", ";47800;"});
    EXPECT_NE(listing.find("\"id=" + hostID + "\""), std::string::npos) << listing << "\n"
                                                                        << program.output();
    EXPECT_NE(listing.find(";47800;"), std::string::npos) << listing;
}

// A store that cannot be read must not be replaced by an empty one, which would lose the pairings
// in it.
TEST(Host, ADamagedStoreIsReportedAndLeftAsItIs) {
    TestDesktop desktop;
    fs::create_directories(storeOf(desktop).parent_path());
    // This is well-formed JSON whose content is wrong: the phone's name is a number and its other
    // values are absent. It tests the reading of the entries, not just the parser.
    const std::string damaged = R"({"hostID": "H", "phones": [{"name": 1}]})";
    {
        // The stream is a temporary, so the text is written out and the file closed before the
        // program starts.
        std::ofstream(storeOf(desktop)) << damaged;
    }
    Process& program = desktop.launchProgram();
    bool said = false;
    for (int i = 0; i < 50 && !said; ++i) {
        said = program.output().find("Could not start: ") != std::string::npos;
        if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(said) << program.output();
    EXPECT_TRUE(program.running()) << "the program stays, to be reached and fixed";
    // Compared as a whole, so even the same content written anew with other spacing would fail.
    EXPECT_EQ(test::readFile(storeOf(desktop)), damaged);
}

// The first copy's window is awaited before the second start, so that the second meets a copy that
// is fully up.
TEST(Host, ASecondStartHandsOverToTheRunningCopy) {
    TestDesktop desktop;
    Process& first = desktop.launchProgram();
    ASSERT_TRUE(desktop.waitForWindow(pairingTitle, 10s)) << first.output();
    Process& second = desktop.launchProgram();
    auto ended = second.wait(10s);
    ASSERT_TRUE(ended) << second.output();
    EXPECT_TRUE(ended->succeeded()) << ended->text();
    EXPECT_TRUE(first.running());
    auto windows = desktop.windows();
    // The count must be exactly one: two would mean the second start opened its own window, none
    // that it closed the first's.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](const ClientWindow& w) { return w.title == pairingTitle; }),
              1)
        << "still one pairing window";
}

// A pairing and a settings file are put under the former name, and the program must bring both
// along at its next start.
TEST(Host, TakesOverTheFormerNamesPairingsAndSettingsOnce) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    auto data = supportFolderOf(desktop);
    auto former = data.parent_path() / "Mirlharbour";
    // Renaming leaves no folder under the present name, so the device can be known only if the
    // program looks under the former one.
    fs::rename(data, former);
    auto config = fs::path(desktop.environment().at("XDG_CONFIG_HOME"));
    fs::create_directories(config / "Mirlharbour");
    // One setting that should come along and one that should not, to show that the file is not
    // simply copied.
    std::ofstream(config / "Mirlharbour" / "settings.ini") << "[General]\nallowsTerminal=true\nviewer=true\n";

    auto device = startWithDevice(desktop, secret);  // paired under the former name
    // The old folder must be gone: a copy that left it behind would fail here.
    EXPECT_FALSE(fs::exists(former));
    auto settings = test::readFile(config / "Mirlbeam" / "settings.ini");
    EXPECT_NE(settings.find("allowsTerminal=true"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("viewer"), std::string::npos) << "a setting that does not come along came";
    // The file shows that the setting was carried over; the list sent to the device shows that the
    // running host also follows it.
    auto terminals = device->waitFor<msg::TerminalList>();
    ASSERT_TRUE(terminals);
    EXPECT_TRUE(terminals->list.isAllowed) << "the device was not told that terminals are allowed";
}

// Follows the whole way from the offer to the installed copy: the first process must end by
// itself, the files must be in place, and a second process must show the pairing window.
TEST(Host, OffersToInstallItselfAndOpensTheInstalledCopy) {
    TestDesktop desktop;
    auto path = TestDesktop::program();
    ASSERT_TRUE(path);
    // Started from the build folder, as a program that was just downloaded.
    auto& downloaded = desktop.launch({path->string()});
    ASSERT_TRUE(desktop.waitForWindow("Mirlbeam", 15s)) << downloaded.output();
    desktop.screenshot(TestDesktop::screenshotFolder() / "move-offer.png");
    EXPECT_FALSE(desktop.waitForWindow(pairingTitle, 1s)) << "the launch went on behind the offer";

    Person person(desktop);
    person.key("Return");  // "Move and Open"
    auto ended = downloaded.wait(20s);
    ASSERT_TRUE(ended) << "the copy that offered did not end";
    EXPECT_TRUE(ended->succeeded()) << ended->text();
    auto installed = fs::path(desktop.environment().at("HOME")) / ".local" / "bin" / "mirlbeam";
    // `symlink_status` does not follow links, so a link back to the build folder would fail; the
    // program itself has to be there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installed)));
    // Equal sizes show that the copy was not cut short.
    EXPECT_EQ(fs::file_size(installed), fs::file_size(*path));
    EXPECT_TRUE(fs::exists(fs::path(desktop.environment().at("XDG_DATA_HOME")) / "applications" /
                           "com.quenbarrowfields.mirlbeam.desktop"));

    // The installed copy runs and, with no device paired, offers to pair one.
    auto pairing = desktop.waitForWindow(pairingTitle, 20s);
    ASSERT_TRUE(pairing) << "the installed copy did not start";
    // The link in /proc names the file a process runs, which tells the installed copy from the one
    // in the build folder; their windows have the same title.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pairing->pid) + "/exe"), installed);
    // The test's program started it: the test ends it.
    ::kill(pairing->pid, SIGTERM);
    // It looks at `exe` and not at the process's folder, because an ended process that nobody has
    // collected yet keeps its folder while its `exe` no longer leads anywhere.
    EXPECT_TRUE(
        eventually([&] { return !fs::exists("/proc/" + std::to_string(pairing->pid) + "/exe"); }, 15s));
}

TEST(Host, SaysSoInOneLineWithoutADisplay) {
    TestDesktop desktop;
    auto path = TestDesktop::program();
    ASSERT_TRUE(path);
    // `env -u` takes the variable out for this run alone; the desktop's own environment keeps it.
    auto run = desktop.capture({"env", "-u", "DISPLAY", path->string()}, 10s);
    EXPECT_FALSE(run.succeeded());
    // One line feed in the whole output means one line, so added warnings or a trace would fail
    // the test.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("DISPLAY"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace mirl::desktop

namespace mirl::desktop {
namespace {

/// The colour of one point of the screen, as ImageMagick names it: "srgb(30,32,36)".
std::string colourAt(TestDesktop& desktop, int x, int y) {
    // Each call writes over the same picture, so the colour is that of the screen at the time of
    // the call. For x 5 and y 7 the format is "%[pixel:p{5,7}]", and "info:" makes convert print
    // the result instead of writing an image.
    auto png = desktop.folder() / "colour.png";
    desktop.screenshot(png);
    auto format = "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
    auto& convert = desktop.launch({"convert", png.string(), "-format", format, "info:"});
    convert.wait(10s);
    return convert.output();
}

// Each look gets a desktop, portal and program of its own, so nothing of the dark round is left
// when the light one starts.
TEST(Host, WindowsFollowTheDesktopsLightOrDarkLook) {
    for (const auto& [scheme, background, name] :
         {std::tuple{"1", "srgb(30,32,36)", "dark"}, std::tuple{"2", "srgb(242,242,245)", "light"}}) {
        TestDesktop desktop;
        // The portal is started first and awaited for up to about 2 s, so that the program finds
        // the scheme when it starts.
        auto& portal = desktop.launch({MIRL_FAKE_PORTAL, scheme});
        for (int i = 0; i < 100 && portal.output().find("ready") == std::string::npos; ++i)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(portal.output().find("ready"), std::string::npos) << portal.output();
        Process& program = desktop.launchProgram();
        auto window = desktop.waitForWindow(pairingTitle, 10s);
        ASSERT_TRUE(window) << program.output();
        // A window can be on the screen before it has painted itself, and its colour would then be
        // wrong.
        std::this_thread::sleep_for(300ms);
        desktop.screenshot(TestDesktop::screenshotFolder() /
                           ("pairing-window-" + std::string(name) + ".png"));
        // The point lies 6 pixels inside the left and bottom edges: a window at 100,50 with a
        // height of 400 is read at 106,444.
        EXPECT_EQ(colourAt(desktop, window->x + 6, window->y + window->height - 6), background) << name;
    }
}

}  // namespace
}  // namespace mirl::desktop

namespace mirl::desktop {
namespace {

/// The window whose title is exactly `title`, once there is one.
std::optional<ClientWindow> windowTitled(TestDesktop& desktop, const std::string& title, Duration patience) {
    // The title must match in full because "Mirlbeam" is also the end of "Welcome to Mirlbeam",
    // which may still be open. The list is read at least once, even with no patience.
    auto until = std::chrono::steady_clock::now() + patience;
    do {
        for (const auto& window : desktop.windows())
            if (window.title == title && window.viewable) return window;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

TEST(Host, WithTheViewerSwitchOnANewUserIsAskedFirstAndCanOpenTheViewer) {
    TestDesktop desktop;
    // The switch has to be in the settings file before the launch for the first start to see it.
    fs::create_directories(desktop.folder() / "config" / "Mirlbeam");
    {
        std::ofstream(desktop.folder() / "config" / "Mirlbeam" / "settings.ini")
            << "[General]\nviewer=true\n";
    }
    Process& program = desktop.launchProgram();
    auto welcome = desktop.waitForWindow("Welcome to Mirlbeam", 10s);
    ASSERT_TRUE(welcome) << program.output();
    EXPECT_FALSE(desktop.waitForWindow(pairingTitle, 0ms)) << "no pairing before the answer";
    desktop.screenshot(TestDesktop::screenshotFolder() / "welcome-window.png");

    // As a person at the keyboard: from Continue back to "Open my other Macs" to check it, on to
    // "Share this Mac" to uncheck it, and forward again to Continue.
    Person person(desktop);
    // The click is there for the keyboard focus and lands just under the window's top edge, away
    // from the controls that the keys are meant to work.
    person.click(welcome->centreX(), welcome->y + 4);
    // The keys count on the focus starting at Continue and on the order of the controls, so a new
    // control between them changes the path. The viewer is checked before sharing is unchecked, so
    // at least one choice stays on throughout.
    for (const char* chord : {"shift+Tab", "space", "shift+Tab", "space", "Tab", "Tab", "space"}) {
        person.key(chord);
        // The pause lets the window handle each key before the next one comes.
        std::this_thread::sleep_for(50ms);
    }
    // The viewer's window, on its hosts page.
    auto viewer = windowTitled(desktop, "Mirlbeam", 10s);
    // This window shows that the first choice was taken; the later look for the pairing window
    // shows that unchecking the other one was too.
    ASSERT_TRUE(viewer) << program.output();
    EXPECT_EQ(viewer->width, 1100);
    EXPECT_EQ(viewer->height, 760);
    EXPECT_FALSE(desktop.waitForWindow("Welcome to Mirlbeam", 0ms));
    EXPECT_FALSE(desktop.waitForWindow(pairingTitle, 500ms)) << "sharing was not chosen";
    std::this_thread::sleep_for(300ms);
    desktop.screenshot(TestDesktop::screenshotFolder() / "viewer-macs-list.png");

    // Ending the program with the viewer open ends it in order.
    program.signal(SIGTERM);
    auto ended = program.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded()) << ended->text() << "\n" << program.output();
}

}  // namespace
}  // namespace mirl::desktop
