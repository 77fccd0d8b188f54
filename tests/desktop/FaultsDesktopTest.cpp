// The real program under faults. A paired, admitted device turns hostile and sends random messages,
// well-formed and not; the program stays up, answers all the while, and a normal visit works after.
// The same of a host that the viewer paired with.
//
// Each test runs its short form under ctest. `tests/faults/run` runs the long form (MIRL_FAULTS=long)
// with the counts the project asks for. The seed of each random test is printed; MIRL_FAULTS_SEED
// draws it again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "MirlbeamHost/server/PairedPhones.h"
#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/Footprint.h"
#include "tests/desktop/HostileHost.h"
#include "tests/desktop/HostileMessages.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/SecondHost.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/ViewerHosts.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

/// The short form's count, or the long form's under MIRL_FAULTS=long.
int count(int shortForm, int longForm) {
    const char* form = std::getenv("MIRL_FAULTS");
    return form && std::string_view(form) == "long" ? longForm : shortForm;
}

/// MIRL_FAULTS_SEED, else a new one; printed either way so that a failure can be drawn again.
std::uint32_t seed() {
    std::uint32_t seed = std::random_device{}();
    if (const char* given = std::getenv("MIRL_FAULTS_SEED")) seed = std::uint32_t(std::stoul(given));
    std::cout << "MIRL_FAULTS_SEED=" << seed << std::endl;
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

#if defined(__SANITIZE_ADDRESS__)
/// The address sanitizer holds freed memory back for a while, so its build gets more room.
constexpr double memorySlackMB = 32;
#else
constexpr double memorySlackMB = 8;
#endif

/// The sanitizer's options with little freed memory held back, so that resident memory tells what
/// the program keeps; programs without the sanitizer ignore them.
Environment smallQuarantine() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(options ? options : "") + ":quarantine_size_mb=4"}};
}

/// Frames sent between two checks that the host still answers.
constexpr int checkEvery = 250;

/// The host echoes a ping of the device's within a few seconds: it has not hung.
bool answers(ScriptedDevice& device, std::uint32_t mark) {
    const msg::Ping ping{0x80000000 | mark};
    device.send(ping);
    return device.waitUntil(
        [&](const std::vector<Message>& all) {
            return std::ranges::any_of(all, [&](const Message& m) { return m == Message(ping); });
        },
        10s);
}

TEST(Faults, AHostileDeviceLeavesTheHostWhole) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    PatchWindow harmless(desktop, "Harmless", "320x240");
    Process& program = desktop.launchProgram();
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    auto window = listedWindow(*device, "Harmless");
    ASSERT_TRUE(show(*device, window.id)) << program.output();

    HostileMessages hostile(seed(), {}, window.id);
    const int total = count(2000, 100000);
    int dropped = 0;
    for (int sent = 0; sent < total; ++sent) {
        device->sendFrame(hostile.next());
        if ((sent + 1) % checkEvery && sent + 1 < total) continue;
        if (device->closed()) {
            // The host may end a link that made no sense; the device comes again.
            ++dropped;
            device = admittedDevice(secret);
            ASSERT_TRUE(device) << "not admitted again after " << sent << " frames:\n" << program.output();
            continue;
        }
        ASSERT_TRUE(answers(*device, std::uint32_t(sent))) << "no answer after " << sent << " frames:\n"
                                                           << program.output();
        ASSERT_TRUE(program.running()) << program.output();
    }
    std::cout << total << " frames sent; the host ended the link " << dropped << " times" << std::endl;
    device.reset();

    // A normal visit: the device comes again, sees a window and its picture.
    ASSERT_TRUE(program.running()) << program.output();
    PatchWindow afterwards(desktop, "Afterwards", "320x240");
    // The host may still be catching up with what the hostile device asked for.
    auto visitor = admittedDevice(secret, 45s);
    ASSERT_TRUE(visitor) << program.output();
    auto shared = listedWindow(*visitor, "Afterwards");
    EXPECT_TRUE(show(*visitor, shared.id)) << program.output();
    EXPECT_TRUE(visitor->waitFor<msg::VideoConfig>(0s)) << program.output();
}

TEST(Faults, RoundsOfVisitsLeaveTheHostFlat) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    PatchWindow first(desktop, "First", "320x240"), second(desktop, "Second", "400x300");
    Process& program = desktop.launchProgram({}, smallQuarantine());
    const int rounds = count(20, 500);
    // The first rounds fill caches, pools and the encoder's buffers once.
    const int warmUp = std::max(rounds / 5, 4);
    std::vector<Footprint> samples;
    for (int round = 0; round < rounds; ++round) {
        if (round >= warmUp) {
            // Once the last visit's end has settled: its window is home and its stream gone.
            std::this_thread::sleep_for(300ms);
            samples.push_back(footprintOf(program.pid(), desktop.displayName()));
        }
        // Connect, stream, switch to the other window, type, and drop the link.
        auto device = admittedDevice(secret);
        ASSERT_TRUE(device) << "round " << round << ":\n" << program.output();
        ASSERT_TRUE(show(*device, listedWindow(*device, "First").id)) << "round " << round;
        ASSERT_TRUE(show(*device, listedWindow(*device, "Second").id)) << "round " << round;
        device->send(msg::TypeText{0, Text("typed")});
        device->send(msg::PressKey{SpecialKey::return_, {}});
        ASSERT_TRUE(answers(*device, std::uint32_t(round))) << "round " << round;
        device->disconnect();
        ASSERT_TRUE(device->waitForClose());
    }
    auto series = seriesOf(samples, memorySlackMB);
    std::cout << rounds << " rounds:\n" << describe(series);
    EXPECT_TRUE(growing(series).empty()) << "growing: " << ::testing::PrintToString(growing(series)) << "\n"
                                         << describe(series);
}

/// How a program ended, or nothing while it runs.
std::string ended(Process& program) {
    if (program.running()) return {};
    auto status = program.wait(0s);
    return "the program ended: " + (status ? status->text() : std::string("?"));
}

/// The start of a real stream of the program's: its configuration and its first frames, a keyframe
/// first, as a device received them.
std::vector<Message> recordedStream(TestDesktop& desktop) {
    auto secret = pairEarlier(desktop);
    PatchWindow recorded(desktop, "Recorded", "320x240");
    Process& program = desktop.launchProgram();
    auto device = admittedDevice(secret);
    if (!device || !show(*device, listedWindow(*device, "Recorded").id))
        throw std::runtime_error("no stream to record:\n" + program.output());
    std::vector<Message> stream;
    for (const auto& m : device->received())
        if (m.is<msg::VideoConfig>() || m.is<msg::VideoFrame>()) stream.push_back(m);
    program.stop(5s);
    recorded.process().stop();
    return stream;
}

/// The viewer's person reaches the test host at its address, pairs with its code and opens its window.
void pairAndOpen(ViewerHosts& hosts, Process& viewer, Controls& screen, Person& person, HostileHost& host) {
    hosts.openTheViewer(screen, person);
    ASSERT_TRUE(screen.focus(person, "Tailscale address, like 100.101.102.103")) << screen.dump();
    person.type(SecondHost::hereAddress);
    person.key("Return");
    ASSERT_TRUE(screen.frame(std::string("Pair with ") + SecondHost::hereAddress)) << screen.dump();
    person.type(host.secret().code());
    person.key("Return");
    ASSERT_TRUE(host.waitForViewer(20s)) << viewer.output();
    // The chooser's row names the app and the window.
    auto row = screen.nameContaining(std::string(HostileHost::windowTitle) + ", ", 20s);
    ASSERT_TRUE(row) << screen.dump();
    ASSERT_TRUE(screen.click(person, *row)) << screen.dump();
}

TEST(Faults, RoundsOfVisitsLeaveTheViewerFlat) {
    ViewerHosts hosts;
    auto stream = recordedStream(hosts.host);
    ASSERT_FALSE(stream.empty());
    HostileHost host(PairingSecret::random());
    Process& viewer = hosts.startViewer(smallQuarantine());
    Controls screen(hosts.viewer, viewer.pid());
    Person person(hosts.viewer);
    pairAndOpen(hosts, viewer, screen, person, host);
    if (HasFatalFailure()) return;

    const int rounds = count(20, 500);
    const int warmUp = std::max(rounds / 5, 4);
    std::vector<Footprint> samples;
    for (int round = 0; round < rounds; ++round) {
        // The viewer asks for its tab's window; the host streams it, and the person types into it.
        std::size_t from = round == 0 ? 0 : host.receivedCount();
        if (round > 0) {
            ASSERT_TRUE(host.waitForViewer(60s)) << "round " << round << ":\n"
                                                 << screen.dump() << ended(viewer);
        }
        ASSERT_TRUE(host.waitFor([](const Message& m) { return m.is<msg::SelectWindow>(); }, from, 30s))
            << "round " << round << ":\n"
            << screen.dump() << ended(viewer);
        for (const auto& m : stream) host.send(m);
        auto view = screen.frame("Remote window", 20s);
        ASSERT_TRUE(view) << "round " << round << ":\n" << screen.dump();
        person.click(int(view->midX()), int(view->midY()));
        person.type("ab");
        ASSERT_TRUE(host.waitFor([](const Message& m) { return m.is<msg::Key>() || m.is<msg::TypeText>(); },
                                 from, 10s))
            << "round " << round << ":\n"
            << viewer.output();
        if (round >= warmUp) samples.push_back(footprintOf(viewer.pid(), hosts.viewer.displayName()));
        // The link drops; the viewer comes back by itself.
        host.drop();
    }
    auto series = seriesOf(samples, memorySlackMB);
    std::cout << rounds << " rounds:\n" << describe(series);
    EXPECT_TRUE(growing(series).empty()) << "growing: " << ::testing::PrintToString(growing(series)) << "\n"
                                         << describe(series);
}

/// The moments a kill comes in: while a device is admitted (which writes the store), while its window
/// is fitted, while it streams and takes typing, and while the curtain goes up.
enum class Moment { admission, fitting, streaming, privacy };

/// An app that prints every event it gets, to tell that the person's keys reach apps.
struct Bystander {
    Process& process;
    ClientWindow window;
    int keys() const {
        auto text = process.output();
        int n = 0;
        for (auto at = text.find("KeyPress event"); at != std::string::npos;
             at = text.find("KeyPress event", at + 1))
            ++n;
        return n;
    }
    /// Whether the keyboard's focus is in it, as the last focus event it printed says.
    bool focused() const {
        auto text = process.output();
        auto in = text.rfind("FocusIn event");
        auto out = text.rfind("FocusOut event");
        return in != std::string::npos && (out == std::string::npos || in > out);
    }
};

/// After a start that followed a kill: the device is still paired, every window is on the main
/// screen, the shared one where it was and at its size, and the person's keys reach an app.
void expectWhole(TestDesktop& desktop, Process& program, const PairingSecret& secret, Bystander& bystander,
                 const ClientWindow& sharedHome, const std::string& when) {
    auto store = PairedPhones::open(supportFolderOf(desktop));
    ASSERT_TRUE(store) << when << ": " << store.error();
    EXPECT_TRUE(store->contains("phone")) << when << ": the pairing is lost";
    // The settings read as settings: sections and keys, nothing cut short.
    auto settings =
        std::filesystem::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam" / "settings.ini";
    std::ifstream lines(settings);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.empty() || line.front() == '[' || line.find('=') != std::string::npos)
            << when << ": settings.ini holds \"" << line << "\"";
    EXPECT_TRUE(admittedDevice(secret)) << when << ":\n" << program.output();
    auto offScreen = [&] {
        std::vector<std::string> titles;
        // The tray puts a panel on every screen, the invisible one included, as long as it is there.
        auto tray = desktop.service("tint2").pid();
        for (const auto& w : desktop.windows())
            if (w.viewable && w.pid != tray &&
                (w.x < 0 || w.y < 0 || w.x >= desktop.screenWidth() || w.y >= desktop.screenHeight()))
                titles.push_back(w.title + " at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
                                 std::to_string(w.width) + "x" + std::to_string(w.height));
        return titles;
    };
    EXPECT_TRUE(desktop.waitForWindow("Shared", 5s)) << when << ": the shared window is not back";
    EXPECT_TRUE(eventually([&] { return offScreen().empty(); }))
        << when << ": off the main screen: " << ::testing::PrintToString(offScreen());
    // As near as the program itself takes a window to have arrived.
    auto isHome = [&](const ClientWindow& w) {
        return std::abs(w.x - sharedHome.x) < 3 && std::abs(w.y - sharedHome.y) < 3 &&
               std::abs(w.width - sharedHome.width) < 3 && std::abs(w.height - sharedHome.height) < 3;
    };
    auto frameOf = [](const ClientWindow& w) {
        return std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
               std::to_string(w.height);
    };
    std::string seen = "gone";
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& w : desktop.windows())
                if (w.id == sharedHome.id) {
                    seen = frameOf(w);
                    return isHome(w);
                }
            return false;
        },
        10s))
        << when << ": the shared window is at " << seen << ", not home at " << frameOf(sharedHome);
    Person person(desktop);
    int before = bystander.keys();
    person.click(bystander.window.centreX(), bystander.window.centreY());
    // The window manager hands the focus over at the click, a moment after it: a person who types at
    // once would type into the window that had it, the shared one when the device typed last.
    EXPECT_TRUE(eventually([&] { return bystander.focused(); })) << when << ": a click does not focus";
    // Every press arrives, the first after the device's typing too.
    person.type("xy");
    EXPECT_TRUE(eventually([&] { return bystander.keys() >= before + 2; }))
        << when << ": the person's keys are held or lost: " << bystander.keys() - before << " of 2 arrived";
}

TEST(Faults, KillsAtRandomMomentsLoseNothing) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    PatchWindow shared(desktop, "Shared", "320x240");
    Bystander bystander{
        desktop.launch({"stdbuf", "-oL", "xev", "-name", "bystander", "-geometry", "300x200+600+80"}), {}};
    auto window = desktop.waitForWindow("bystander", 10s);
    ASSERT_TRUE(window) << bystander.process.output();
    bystander.window = *window;
    auto sharedHome = desktop.waitForWindow("Shared", 10s);
    ASSERT_TRUE(sharedHome);

    std::mt19937 random(seed());
    const int kills = count(5, 50);
    std::string last = "the first start";
    for (int kill = 0; kill <= kills; ++kill) {
        Process& program = desktop.launchProgram();
        expectWhole(desktop, program, secret, bystander, *sharedHome, last);
        if (kill == kills || ::testing::Test::HasFailure()) break;

        auto moment = Moment(random() % 4);
        auto delay = std::chrono::milliseconds(random() % 1500);
        auto device = std::make_unique<ScriptedDevice>(host, secret);
        ASSERT_TRUE(device->connect());
        device->hello("Phone", "phone", secret.proof(), std::nullopt);
        if (moment != Moment::admission) {
            ASSERT_TRUE(device->waitFor<msg::PrivacyState>());
            auto id = listedWindow(*device, "Shared").id;
            if (moment == Moment::fitting) {
                device->send(msg::Viewport{float(300 + random() % 900), float(300 + random() % 900)});
                device->send(msg::SelectWindow{id});
            } else {
                show(*device, id);
                device->send(moment == Moment::privacy ? Message(msg::SetPrivacy{true})
                                                       : Message(msg::TypeText{0, Text("typed")}));
            }
        }
        std::this_thread::sleep_for(delay);
        program.signal(SIGKILL);
        ASSERT_TRUE(program.wait(10s));
        last = "after kill " + std::to_string(kill + 1) + " (moment " + std::to_string(int(moment)) + ", " +
               std::to_string(delay.count()) + " ms)";
    }
}

/// Kills a service of the desktop and waits until it is gone, so that its pid file, say, names no
/// process.
void killService(TestDesktop& desktop, std::string_view name) {
    auto& service = desktop.service(name);
    service.signal(SIGKILL);
    if (!service.wait(5s)) throw std::runtime_error(std::string(name) + " outlived SIGKILL");
}

TEST(Faults, TheDesktopsPartsDyingLeaveTheHostUp) {
    TestDesktop desktop({.withSystemBus = true});
    auto secret = pairEarlier(desktop);
    PatchWindow shared(desktop, "Shared", "320x240"), other(desktop, "Other", "320x240");
    Process& program = desktop.launchProgram();
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    ASSERT_TRUE(show(*device, listedWindow(*device, "Shared").id));
    std::uint32_t mark = 0;

    // The shared app dies: the device is told, and goes on with another window.
    shared.process().signal(SIGKILL);
    auto told = device->waitFor<msg::Error>(10s);
    ASSERT_TRUE(told) << program.output();
    EXPECT_EQ(told->text, "This window was closed on the Mac.");
    ASSERT_TRUE(program.running()) << program.output();
    ASSERT_TRUE(show(*device, listedWindow(*device, "Other").id)) << program.output();

    // The tray dies and comes back: the icon docks in the new one.
    killService(desktop, "tint2");
    ASSERT_TRUE(answers(*device, ++mark)) << program.output();
    desktop.restart("tint2");
    EXPECT_TRUE(eventually([&] { return !desktop.trayIcons().empty(); }, 20s)) << program.output();

    // The window manager dies and comes back, and the DNS-SD daemon dies: the visit goes on.
    killService(desktop, "openbox");
    ASSERT_TRUE(answers(*device, ++mark)) << program.output();
    EXPECT_TRUE(show(*device, listedWindow(*device, "Other").id)) << program.output();
    desktop.restart("openbox");
    killService(desktop, "avahi-daemon");
    ASSERT_TRUE(answers(*device, ++mark)) << program.output();
    ASSERT_TRUE(program.running()) << program.output();

    // The DNS-SD daemon comes back: the host is advertised again.
    desktop.restart("avahi-daemon");
    auto browse = [&](const std::string&) {
        return desktop.capture({"avahi-browse", "-rpt", "_mirlbeam._tcp"}).output;
    };
    auto seen = browseUntil(browse, "_mirlbeam._tcp", {"47800"}, 30s);
    EXPECT_NE(seen.find("47800"), std::string::npos) << seen << program.output();
    EXPECT_TRUE(answers(*device, ++mark)) << program.output();
}

TEST(Faults, AFullDiskLosesNoPairing) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    // The data and config homes on a small file system, filled to the last byte.
    auto small = desktop.folder() / "small";
    std::filesystem::create_directories(small);
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    std::filesystem::copy(supportFolderOf(desktop).parent_path(), small / "data",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(small / "config");
    {
        int filler = ::open((small / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }
    PatchWindow shared(desktop, "Shared", "320x240");
    Process& program = desktop.launchProgram(
        {}, {{"XDG_DATA_HOME", (small / "data").string()}, {"XDG_CONFIG_HOME", (small / "config").string()}});
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    ASSERT_TRUE(show(*device, listedWindow(*device, "Shared").id)) << program.output();
    device->disconnect();
    ASSERT_TRUE(program.running()) << program.output();
    program.stop(5s);

    // Room again: the pairing is there as it was, and the next start admits the device.
    std::filesystem::remove(small / "filler");
    auto store = PairedPhones::open(small / "data" / "Mirlbeam");
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(store->contains("phone"));
    Process& again = desktop.launchProgram(
        {}, {{"XDG_DATA_HOME", (small / "data").string()}, {"XDG_CONFIG_HOME", (small / "config").string()}});
    EXPECT_TRUE(admittedDevice(secret)) << again.output();
}

/// The ends of a visit that a host announces, each proved on its own: the hostile host keeps the
/// viewer on the link instead.
const std::set<std::uint8_t> visitEnds{msg::SharingOff::tag, msg::TakenBack::tag, msg::Replaced::tag};

TEST(Faults, AHostileHostLeavesTheViewerWhole) {
    ViewerHosts hosts;
    HostileHost hostile(PairingSecret::random());
    Process& viewer = hosts.startViewer();
    Controls screen(hosts.viewer, viewer.pid());
    Person person(hosts.viewer);
    pairAndOpen(hosts, viewer, screen, person, hostile);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(hostile.waitFor([](const Message& m) { return m.is<msg::SelectWindow>(); }, 0, 10s));

    HostileMessages random(seed(), visitEnds);
    const int total = count(2000, 100000);
    for (int sent = 0; sent < total; ++sent) {
        hostile.sendFrame(random.next());
        if ((sent + 1) % checkEvery && sent + 1 < total) continue;
        // A host's ping, which the viewer echoes at once: it has not hung.
        const msg::Ping ping{std::uint32_t(sent) & 0x7fffffff};
        auto from = hostile.receivedCount();
        hostile.send(ping);
        ASSERT_TRUE(hostile.waitFor([&](const Message& m) { return m == Message(ping); }, from, 10s))
            << "no answer after " << sent << " frames:\n"
            << viewer.output();
        ASSERT_TRUE(viewer.running()) << viewer.output();
    }
    std::cout << total << " frames sent" << std::endl;

    // A normal visit: the host goes and comes back well-behaved; the viewer finds its window again.
    hostile.drop();
    ASSERT_TRUE(viewer.running()) << viewer.output();
    EXPECT_TRUE(hostile.waitForViewer(60s)) << screen.dump() << viewer.output();
    EXPECT_TRUE(screen.frame("Remote window", 30s)) << screen.dump();
    EXPECT_TRUE(viewer.running()) << viewer.output();
    // The hellos it sent named no other host into the viewer's list.
    auto support = supportFolderOf(hosts.viewer);
    auto paired = test::readFile(support / "paired-macs.json");
    int named = 0;
    for (auto at = paired.find("\"secret\""); at != std::string::npos; at = paired.find("\"secret\"", at + 1))
        ++named;
    EXPECT_EQ(named, 1) << paired;
}

}  // namespace
}  // namespace mirl::desktop
