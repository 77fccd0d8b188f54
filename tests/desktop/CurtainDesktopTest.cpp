// The privacy curtain of the real program on a test desktop, under both window managers: every real
// screen shows only the cover (an open menu and a screen switched on later included) while the device
// still works its window; the person's own keys and clicks reach no app; the person takes the
// computer back by a hold or the chord, which ends the visit and asks for the lock, or, where nothing
// locks, the account's password; and a killed program leaves the screens and the input as they were.
//
// What reached an app is told by xev windows, which print every event they get, and by a terminal
// that writes what is typed into it to a file.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/Files.h"

// Last: its macros clash with the test framework's names.
#include "tests/desktop/XConnection.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Brighter than any grey of the cover's picture: where such a pixel shows, something else does.
constexpr double coverBrightest = 0.7;
/// Past the moment when covers would come down after a lock (half a second after it), and well within
/// the three seconds of looks for the lock before the owner is asked.
constexpr auto pastTheLowering = 1s;

/// A white window of an app that prints every event it gets, at a place of the screen.
struct EventApp {
    Process& process;
    ClientWindow window;

    static EventApp open(TestDesktop& desktop, const std::string& name, int x, int y) {
        auto geometry = "400x300+" + std::to_string(x) + "+" + std::to_string(y);
        auto& process = desktop.launch({"stdbuf", "-oL", "xev", "-name", name, "-geometry", geometry});
        auto window = desktop.waitForWindow(name, 10s);
        if (!window) throw std::runtime_error("no window " + name + ":\n" + process.output());
        return {process, *window};
    }
    /// How many events of a kind ("ButtonPress", "KeyPress") it got so far.
    int count(const std::string& kind) const {
        auto text = process.output();
        int n = 0;
        for (auto at = text.find(kind + " event"); at != std::string::npos;
             at = text.find(kind + " event", at + 1))
            ++n;
        return n;
    }
    /// Under xfwm4 a click that gives the window the focus may bring it its release alone.
    int clicks() const { return count("ButtonPress") + count("ButtonRelease"); }
    int input() const { return clicks() + count("KeyPress"); }
};

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The brightest channel of any pixel of `area` in a new screenshot, 0 to 1. With a `keep` name the
/// screenshot is kept for a person to look at.
double brightest(TestDesktop& desktop, Area area, const std::string& keep = {}) {
    auto png = keep.empty() ? desktop.folder() / "tmp" / "brightest.png"
                            : TestDesktop::screenshotFolder() / (keep + ".png");
    desktop.screenshot(png);
    auto crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                std::to_string(area.x) + "+" + std::to_string(area.y);
    auto found = desktop.capture(
        {"convert", png.string(), "-crop", crop, "+repage", "-format", "%[fx:maxima]", "info:"});
    if (!found.succeeded()) throw std::runtime_error("no brightness: " + found.output);
    return std::stod(found.output);
}

Area mainScreen(TestDesktop& desktop) {
    return {0, 0, desktop.screenWidth(), desktop.screenHeight()};
}

/// Override-redirect windows on the screen other than the program's covers: open menus.
int openMenus(TestDesktop& desktop, int bigger = 60) {
    auto display = openDisplay(desktop.displayName());
    Window root = DefaultRootWindow(display.get()), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display.get(), root, &root, &parent, &children, &count)) return 0;
    XPointer<Window> owned(children);
    int menus = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.get(), children[i], &attributes) && attributes.override_redirect &&
            attributes.map_state == IsViewable && attributes.width > bigger && attributes.height > bigger &&
            attributes.width < desktop.screenWidth())
            ++menus;
    }
    return menus;
}

/// A spare output of the dummy screen that neither the program nor anything else uses.
std::string spareOutput(TestDesktop& desktop) {
    auto outputs = desktop.capture({"xrandr"}).output;
    std::regex unused(R"(^(\S+) disconnected *$)", std::regex::multiline);
    std::string last;
    for (auto it = std::sregex_iterator(outputs.begin(), outputs.end(), unused); it != std::sregex_iterator();
         ++it)
        last = (*it)[1].str();
    if (last.empty()) throw std::runtime_error("no spare output:\n" + outputs);
    return last;
}

std::optional<PrivacyState> nextState(ScriptedDevice& device) {
    auto state = device.waitFor<msg::PrivacyState>();
    if (!state) return std::nullopt;
    return state->state;
}

struct Started {
    Process& program;
    std::unique_ptr<ScriptedDevice> device;
};

/// The program started with terminals allowed and the device that paired earlier admitted.
Started startProgram(TestDesktop& desktop, const Environment& extra = {}) {
    auto secret = pairEarlier(desktop);
    auto folder = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam";
    fs::create_directories(folder);
    std::ofstream(folder / "settings.ini") << "[General]\nallowsTerminal=true\n";
    auto& program = desktop.launchProgram({}, extra);
    auto device = admittedDevice(secret);
    if (!device) throw std::runtime_error("the device was not admitted:\n" + program.output());
    return {program, std::move(device)};
}

/// Raises the curtain from the device; true once it says the curtain is up.
bool raiseCurtain(ScriptedDevice& device) {
    device.send(msg::SetPrivacy{true});
    return nextState(device) == PrivacyState{true, true};
}

/// The program's own children: the shells of its terminals among them.
std::vector<int> childrenOf(int pid) {
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "children");
        for (int child = 0; in >> child;) found.push_back(child);
    }
    return found;
}

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

enum class Gesture { holdEscape, holdButton, chord };

/// While a hold runs, the cover says to keep holding: a picture of that for a person to look at.
void keepHolding(TestDesktop& desktop, const std::string& name) {
    std::this_thread::sleep_for(1s);
    desktop.screenshot(TestDesktop::screenshotFolder() / ("curtain-holding-" + name + ".png"));
}

/// The person takes the computer back; true once the device was told.
bool takeBack(TestDesktop& desktop, Person& person, ScriptedDevice& device, Gesture gesture,
              const std::string& name) {
    switch (gesture) {
        case Gesture::holdEscape: {
            person.keyDown("Escape");
            keepHolding(desktop, name);
            bool told = device.waitFor<msg::TakenBack>(8s).has_value();
            person.keyUp("Escape");
            return told;
        }
        case Gesture::holdButton: {
            person.press(1);
            keepHolding(desktop, name);
            bool told = device.waitFor<msg::TakenBack>(8s).has_value();
            person.release(1);
            return told;
        }
        case Gesture::chord:
            person.key("ctrl+super+q");
            return device.waitFor<msg::TakenBack>(5s).has_value();
    }
    return false;
}

struct Row {
    WindowManager manager;
    bool compositor;
    Gesture gesture;
    bool dark;
    /// Where nothing locks, whether a login manager takes the lock request (and no locker answers it)
    /// or there is none to ask.
    bool loginWithoutLocker;
    const char* name;
};

class Curtain : public ::testing::TestWithParam<Row> {
  protected:
    DesktopOptions options(bool withLogin) const {
        DesktopOptions o;
        o.windowManager = GetParam().manager;
        o.compositor = GetParam().compositor;
        o.withLogin = withLogin;
        return o;
    }
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

TEST_P(Curtain, CoversEveryScreenAndSwallowsThePersonsInputUntilTakenBackWithALock) {
    TestDesktop desktop(options(true));
    auto bystander = EventApp::open(desktop, "bystander", 100, 100);
    // The device's window: a terminal that writes what is typed into it to a file.
    auto typed = desktop.folder() / "typed";
    desktop.launch(
        {"xterm", "-T", "shared", "-geometry", "60x15+700+100", "-e", "sh", "-c", "cat > " + typed.string()});
    ASSERT_TRUE(desktop.waitForWindow("shared", 10s));
    auto [program, device] = startProgram(desktop);
    device->send(msg::ShowTerminal{0, 0, 80, 24});
    ASSERT_TRUE(device->waitFor<msg::TerminalShown>());
    std::vector<int> shells;
    ASSERT_TRUE(eventually([&] { return !(shells = childrenOf(program.pid())).empty(); }));

    // A menu of another app, open as the curtain rises.
    auto& editor = desktop.launch({"mousepad", "--disable-server"});
    auto editorWindow = desktop.waitForWindow("Mousepad", 15s);
    ASSERT_TRUE(editorWindow) << editor.output();
    int menusBefore = openMenus(desktop);
    desktop.run({"xdotool", "mousemove", std::to_string(editorWindow->x + 20),
                 std::to_string(editorWindow->y + 12), "click", "1"});
    ASSERT_TRUE(eventually([&] { return openMenus(desktop) > menusBefore; })) << "no menu opened";

    ASSERT_TRUE(raiseCurtain(*device));
    EXPECT_LT(brightest(desktop, mainScreen(desktop), std::string("curtain-up-") + GetParam().name),
              coverBrightest)
        << "something shows beside the cover";
    EXPECT_GT(openMenus(desktop), menusBefore) << "the menu closed, so it proves nothing";

    // A screen switched on while it is up is covered too.
    auto output = spareOutput(desktop);
    ASSERT_TRUE(desktop.run({"xrandr", "--addmode", output, "1280x1024"}).succeeded());
    ASSERT_TRUE(desktop
                    .run({"xrandr", "--output", output, "--mode", "1280x1024", "--pos",
                          std::to_string(desktop.screenWidth()) + "x0"})
                    .succeeded());
    Area second{desktop.screenWidth(), 0, 1280, 1024};
    auto onSecond = EventApp::open(desktop, "second", second.x + 200, 200);
    EXPECT_TRUE(eventually([&] {
        return brightest(desktop, second, "curtain-second-screen-" + std::string(GetParam().name)) <
               coverBrightest;
    })) << "the new screen is bare";

    // The person's clicks and keys reach no app, before and after the device's do.
    Person person(desktop);
    person.click(bystander.window.centreX(), bystander.window.centreY());
    person.type("person");
    person.click(onSecond.window.centreX(), onSecond.window.centreY());
    person.key("ctrl+q");
    ASSERT_TRUE(show(*device, listedWindow(*device, "shared").id)) << "the device lost its picture";
    device->send(msg::Click{{0.5F, 0.5F}, 0, 1, {}});
    device->send(msg::TypeText{0, "device\n"});
    EXPECT_TRUE(eventually([&] { return fs::exists(typed) && test::readFile(typed) == "device\n"; }))
        << "the device's keys did not reach its window";
    EXPECT_EQ(bystander.input(), 0) << bystander.process.output();
    EXPECT_EQ(onSecond.input(), 0) << onSecond.process.output();

    // Esc held for 2 seconds is no take-back.
    person.keyDown("Escape");
    std::this_thread::sleep_for(2s);
    person.keyUp("Escape");
    EXPECT_FALSE(device->waitFor<msg::TakenBack>(2s)) << "taken back by a short hold";
    EXPECT_LT(brightest(desktop, mainScreen(desktop)), coverBrightest);

    ASSERT_TRUE(takeBack(desktop, person, *device, GetParam().gesture, GetParam().name)) << "not taken back";
    // Asked for, the lock is not there yet: the covers stay until the locker says it has locked, which
    // it does here well within the looks for it.
    EXPECT_TRUE(eventually([&] { return desktop.lockRequests() > 0; })) << "no lock was asked for";
    std::this_thread::sleep_for(pastTheLowering);
    EXPECT_LT(brightest(desktop, mainScreen(desktop)), coverBrightest)
        << "the covers came down before the screen locked";
    desktop.setLocked(true);
    EXPECT_TRUE(eventually([&] { return brightest(desktop, mainScreen(desktop)) > coverBrightest; }))
        << "the covers stay after the lock";
    EXPECT_TRUE(device->waitFor<msg::SharingOff>()) << "sharing stays on";
    EXPECT_TRUE(device->waitForClose());
    for (int shell : shells) EXPECT_TRUE(eventually([&] { return !alive(shell); })) << "a terminal is left";
    desktop.setLocked(false);

    // The person's input is theirs again.
    person.click(bystander.window.centreX(), bystander.window.centreY());
    EXPECT_TRUE(eventually([&] { return bystander.clicks() > 0; }));
}

TEST_P(Curtain, WhereNothingLocksTheAccountsPasswordLowersItAndAWrongOneDoesNot) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP()
        << "the PAM test wrapper loads PAM with RTLD_DEEPBIND, which the address sanitizer cannot run; "
           "the optimised build runs this proof";
#endif
    TestDesktop desktop(options(GetParam().loginWithoutLocker));
    auto& portal = desktop.launch({MIRL_FAKE_PORTAL, GetParam().dark ? "1" : "2"});
    ASSERT_TRUE(eventually([&] { return portal.output().find("ready") != std::string::npos; }))
        << portal.output();
    auto bystander = EventApp::open(desktop, "bystander", 100, 100);
    Area behind{bystander.window.x, bystander.window.y, bystander.window.width, bystander.window.height};
    // The program's owner check asks PAM as always; a test wrapper gives it a policy of the test's.
    auto policy = desktop.folder() / "pam";
    fs::create_directories(policy);
    auto module = std::string(MIRL_PAM_MATRIX) + " passdb=" + (policy / "passdb").string();
    std::ofstream(policy / "mirlbeam")
        << "auth required " << module << "\naccount required " << module << "\n";
    std::ofstream(policy / "passdb") << desktop.environment().at("USER") << ":right password:mirlbeam\n";
    // The address sanitizer's runtime asks to be the first library, and the wrapper is preloaded before it.
    auto environment = desktop.environment();
    auto sanitizer =
        environment.contains("ASAN_OPTIONS") ? environment.at("ASAN_OPTIONS") + ":" : std::string();
    auto [program, device] =
        startProgram(desktop, {{"LD_PRELOAD", "libpam_wrapper.so"},
                               {"PAM_WRAPPER", "1"},
                               {"PAM_WRAPPER_SERVICE_DIR", policy.string()},
                               {"ASAN_OPTIONS", sanitizer + "verify_asan_link_order=0"}});
    std::string look = GetParam().dark ? "dark" : "light";

    ASSERT_TRUE(raiseCurtain(*device));
    EXPECT_LT(brightest(desktop, mainScreen(desktop), "curtain-cover-" + look + "-" + GetParam().name),
              coverBrightest);
    Person person(desktop);
    ASSERT_TRUE(takeBack(desktop, person, *device, GetParam().gesture, GetParam().name)) << "not taken back";
    // The cover says so a moment after the device was told.
    std::this_thread::sleep_for(300ms);
    desktop.screenshot(TestDesktop::screenshotFolder() /
                       ("curtain-locking-" + std::string(GetParam().name) + ".png"));
    // A lock that was asked for and never came is no lock: the covers stay through the looks for it.
    if (GetParam().loginWithoutLocker) {
        EXPECT_TRUE(eventually([&] { return desktop.lockRequests() > 0; })) << "no lock was asked for";
    }
    std::this_thread::sleep_for(pastTheLowering);
    EXPECT_LT(brightest(desktop, behind), coverBrightest) << "the covers came down with nothing locked";
    auto dialog = desktop.waitForWindow("Mirlbeam", 10s);
    ASSERT_TRUE(dialog) << "no owner check:\n" << program.output();
    std::this_thread::sleep_for(300ms);
    desktop.screenshot(TestDesktop::screenshotFolder() /
                       ("curtain-owner-check-" + look + "-" + GetParam().name + ".png"));
    Area prompt{dialog->x, dialog->y, dialog->width, dialog->height};
    EXPECT_TRUE(eventually([&] { return brightest(desktop, prompt) > coverBrightest; }))
        << "the covers hide the owner check";

    person.type("wrong password\n");
    ASSERT_TRUE(eventually([&] {
        return program.output().find("the owner check failed") != std::string::npos;
    })) << program.output();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(brightest(desktop, behind, "curtain-owner-check-wrong-" + look + "-" + GetParam().name),
              coverBrightest)
        << "a wrong password uncovered the screen";
    EXPECT_TRUE(desktop.waitForWindow("Mirlbeam", 1s)) << "the dialog went";

    // Cancelled, the curtain stays but swallows nothing, and the way back is there again.
    person.key("Escape");
    ASSERT_TRUE(eventually([&] { return !desktop.waitForWindow("Mirlbeam", 0s); })) << "the dialog stays";
    person.click(bystander.window.centreX(), bystander.window.centreY());
    EXPECT_TRUE(eventually([&] { return bystander.clicks() > 0; })) << "the click was swallowed";
    // The covers step up again just after the dialog goes, so a click that came first may raise its
    // window above them until they do.
    EXPECT_TRUE(eventually([&] { return brightest(desktop, behind) < coverBrightest; }))
        << "a cancel uncovered the screen";
    person.key("ctrl+super+q");
    auto again = desktop.waitForWindow("Mirlbeam", 10s);
    ASSERT_TRUE(again) << "no owner check the second time";

    person.type("right password\n");
    EXPECT_TRUE(eventually([&] { return brightest(desktop, behind) > coverBrightest; })) << program.output();
    // With no unlock to wait for, the person is told what the take-back did once they are back.
    auto told = [&] {
        return std::ranges::any_of(desktop.windows(), [&](const ClientWindow& w) {
            return w.viewable && w.title == "Mirlbeam" && w.id != dialog->id && w.id != again->id;
        });
    };
    EXPECT_TRUE(eventually(told)) << "no word of the take-back:\n" << program.output();
    std::this_thread::sleep_for(300ms);
    desktop.screenshot(TestDesktop::screenshotFolder() /
                       ("curtain-owner-back-" + look + "-" + GetParam().name + ".png"));
}

TEST_P(Curtain, AKilledProgramGivesTheScreensAndTheInputBack) {
    TestDesktop desktop(options(false));
    auto bystander = EventApp::open(desktop, "bystander", 100, 100);
    Area behind{bystander.window.x, bystander.window.y, bystander.window.width, bystander.window.height};
    auto [program, device] = startProgram(desktop);
    ASSERT_TRUE(raiseCurtain(*device));
    Person person(desktop);
    person.click(bystander.window.centreX(), bystander.window.centreY());
    person.type("x");
    EXPECT_LT(brightest(desktop, behind), coverBrightest);

    program.signal(SIGKILL);
    ASSERT_TRUE(program.wait(10s));
    EXPECT_TRUE(eventually([&] { return brightest(desktop, behind) > coverBrightest; }))
        << "the screen stays covered";
    EXPECT_EQ(bystander.input(), 0) << "the person's input leaked while blocked";
    person.click(bystander.window.centreX(), bystander.window.centreY());
    person.type("x");
    EXPECT_TRUE(eventually([&] { return bystander.clicks() > 0 && bystander.count("KeyPress") > 0; }))
        << "the person's mouse and keys are still held:\n"
        << bystander.process.output();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, Curtain,
    ::testing::Values(Row{WindowManager::openbox, false, Gesture::holdEscape, false, true, "openbox"},
                      Row{WindowManager::xfwm4, false, Gesture::holdButton, true, true, "xfwm4"},
                      Row{WindowManager::xfwm4, true, Gesture::chord, false, false, "xfwm4_composited"}),
    rowName);

}  // namespace
}  // namespace mirl::desktop
