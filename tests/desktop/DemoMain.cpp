// The first visit: a host with real apps on a test desktop and the program sharing on it, and the
// program's viewer, which pairs with it through the code the host's pairing window shows, opens
// mousepad's window and types a line into it, as a person would with the mouse and keys.
//
// The viewer works on a second test host. Without a display of the person's, the demo then saves a
// picture of the viewer, prints where, and ends with 0. Given one (`MIRL_DEMO_DISPLAY`, with
// `MIRL_DEMO_XAUTHORITY` when it needs a cookie), the same viewer, now paired, starts again there, and
// the demo opens the host's window in it from its panel, clicking for the person once; it stays open
// to try until the person closes it or presses Ctrl+C. Everything the demo started ends with it.
//
// Runs through tests/desktop/isolated, as the desktop tests do; tools/demo starts it so. A step that
// fails ends the demo with 1 and what the programs showed.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/desktop/Controls.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/ViewerHosts.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* typedLine = "Typed in the viewer, sent to the host.";

void say(const std::string& what) {
    std::printf("demo: %s\n", what.c_str());
    std::fflush(stdout);
}

void require(bool done, const std::string& what, const std::string& shown = {}) {
    if (!done) throw std::runtime_error(what + (shown.empty() ? "" : "\n" + shown));
}

/// The viewer's window on the person's display, where a person clicks with their own mouse: the demo
/// clicks there once for them with the display's XTEST, as the viewer's desktop has no hands.
struct PersonsDisplay {
    TestDesktop& viewers;
    Environment environment;

    void click(const Rect& frame) const {
        auto status = runToEnd({"xdotool", "mousemove", std::to_string(int(frame.midX())),
                                std::to_string(int(frame.midY())), "click", "1"},
                               environment, viewers.folder() / "clicks.log", viewers.folder());
        require(status.succeeded(), "could not click on the display: " + status.text());
    }
};

/// Starts the paired viewer again on the person's display, opens the host's window in it as the
/// person would from its panel, and waits for the viewer to end or for the person's Ctrl+C.
void tryOnThePersonsDisplay(ViewerHosts& hosts, Process& scripted, const std::string& display) {
    scripted.stop(5s);
    PersonsDisplay there{hosts.viewer, {{"DISPLAY", display}, {"PATH", "/usr/bin:/bin"}}};
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread of the demo's own.
    if (const char* cookie = std::getenv("MIRL_DEMO_XAUTHORITY")) there.environment["XAUTHORITY"] = cookie;
    auto environment = accessibleEnvironment();
    for (const auto& [name, value] : there.environment)
        if (name != "PATH") environment[name] = value;
    auto& viewer = hosts.viewer.launchProgram({}, environment);
    // Started again once it answers on its socket for that display, the program opens its panel.
    auto answers = fs::path(hosts.viewer.environment().at("XDG_RUNTIME_DIR")) /
                   ("mirlbeam-" + std::to_string(::getuid()) + "-" + display);
    require(eventually([&] { return fs::exists(answers); }, 15s), "the viewer did not start on the display",
            viewer.output());
    hosts.viewer.launchProgram({}, environment);
    Controls screen(hosts.viewer, viewer.pid());
    auto open = screen.frame("Open Another Mac…", 15s);
    require(open.has_value(), "the viewer's panel did not open on the display", screen.dump());
    there.click(*open);
    std::optional<Rect> card;
    eventually([&] {
        auto buttons = screen.frames("Connect");
        if (buttons.size() != 2) return false;
        card = buttons[0].width > buttons[1].width ? buttons[0] : buttons[1];
        return true;
    });
    require(card.has_value(), "the viewer did not list the paired host", screen.dump());
    there.click(*card);
    require(screen.frame("Remote window", 30s).has_value(), "the host's window did not open again",
            screen.dump());
    say("the viewer is open on your display with mousepad's window; close it or press Ctrl+C to end");
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    timespec tick{0, 200'000'000};
    while (viewer.running())
        if (sigtimedwait(&ending, nullptr, &tick) > 0) break;
    say("ending");
}

int demo() {
    // Ctrl+C is taken as the end of the visit, so that every process goes in order; tools/demo has
    // the shells before this ignore it.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    say("starting a host and a viewer on two test desktops");
    ViewerHosts hosts;
    auto notes = hosts.host.home() / "notes.txt";
    std::ofstream(notes) << "Notes kept on the host.\n";
    std::ofstream(hosts.host.home() / "todo.txt") << "Water the plants.\n";
    hosts.mousepad(hosts.host.home() / "todo.txt");
    require(hosts.host.waitForWindow("todo.txt", 15s).has_value(), "mousepad did not open todo.txt");
    hosts.mousepad(notes);
    require(hosts.host.waitForWindow("notes.txt", 15s).has_value(), "mousepad did not open notes.txt");

    say("starting Mirlbeam on the host");
    Process& host = hosts.startHost();
    require(hosts.host.waitForWindow(pairingTitle, 15s).has_value(), "no pairing window", host.output());
    auto code = hosts.pairingCode();
    require(code.has_value(), "no pairing code on the host's screen");
    auto name = hosts.hostName();

    say("starting Mirlbeam's viewer and pairing it with the code " + *code + " that the host shows");
    Process& viewer = hosts.startViewer();
    Controls screen(hosts.viewer, viewer.pid());
    Person person(hosts.viewer);
    hosts.openTheViewer(screen, person);
    require(screen.frame(name, 20s).has_value(), "the viewer did not find the host", screen.dump());
    require(screen.click(person, "Pair…"), "no Pair button", screen.dump());
    require(screen.frame("Pair with " + name).has_value(), "no pairing page", screen.dump());
    person.type(*code);
    person.key("Return");

    say("opening mousepad's window through the viewer");
    require(screen.frame("Choose a window on " + name, 20s).has_value(), "the host's windows did not show",
            screen.dump() + viewer.output());
    auto row = screen.nameContaining("notes.txt - Mousepad");
    require(row.has_value(), "notes.txt is not among the host's windows", screen.dump());
    require(screen.click(person, *row), "could not choose notes.txt");
    auto remote = screen.frame("Remote window", 20s);
    require(remote.has_value(), "the window did not open", screen.dump());

    say("typing a line into it through the viewer");
    person.click(int(remote->midX()), int(remote->midY()));
    require(eventually([&] {
                auto active = hosts.host.capture({"xdotool", "getactivewindow", "getwindowname"}).output;
                return active.find("notes.txt") != std::string::npos;
            }),
            "the click did not reach mousepad");
    person.key("ctrl+End");
    person.type(typedLine);
    person.key("ctrl+s");
    require(eventually([&] { return test::readFile(notes).find(typedLine) != std::string::npos; }, 20s),
            "the typed line did not reach the host's file", viewer.output());
    // The picture that follows the typing, on its way back through the stream.
    std::this_thread::sleep_for(2s);
    auto picture = hosts.shot("demo");
    hosts.shot("demo", ViewerHosts::Side::hosts);
    say("the host's file now reads:\n" + test::readFile(notes));
    say("a picture of the viewer: " + picture.string());

    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread of the demo's own.
    if (const char* display = std::getenv("MIRL_DEMO_DISPLAY"); display && *display)
        tryOnThePersonsDisplay(hosts, viewer, display);
    return 0;
}

}  // namespace
}  // namespace mirl::desktop

int main() {
    try {
        return mirl::desktop::demo();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "demo: %s\n", failure.what());
        return 1;
    }
}
