// The program's terminals on a test desktop, worked by a paired device over the real link: real login
// shells of this account on real pseudo-terminals, looked at from outside through /proc.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "MirlbeamHost/terminal/OutputWindow.h"
#include "MirlbeamHost/terminal/TerminalService.h"
#include "platform/linux/posix/PseudoTerminals.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

void allowTerminals(TestDesktop& desktop, bool allowed) {
    auto folder = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam";
    fs::create_directories(folder);
    std::ofstream(folder / "settings.ini")
        << "[General]\nallowsTerminal=" << (allowed ? "true" : "false") << "\n";
}

/// The program started with terminals allowed or not, and the device that paired earlier admitted.
std::unique_ptr<ScriptedDevice> startAllowing(TestDesktop& desktop, bool allowed) {
    auto secret = pairEarlier(desktop);
    allowTerminals(desktop, allowed);
    return startWithDevice(desktop, secret);
}

std::string fileText(const fs::path& path) {
    return test::readFile(path);
}

/// The fields of /proc/<pid>/stat after the name: state, parent, group, session, terminal and the
/// terminal's foreground group.
struct ProcessState {
    char state = 0;
    int group = 0;
    int foreground = 0;
};

std::optional<ProcessState> processState(int pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::stringstream rest(stat.substr(close + 2));
    ProcessState out;
    int parent = 0, session = 0, terminal = 0;
    rest >> out.state >> parent >> out.group >> session >> terminal >> out.foreground;
    return out;
}

/// Still running: an exited process that nobody collected counts as gone.
bool alive(int pid) {
    auto state = processState(pid);
    return state && state->state != 'Z';
}

std::string processName(int pid) {
    auto name = fileText("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::vector<std::string> procList(int pid, const char* name) {
    std::vector<std::string> out;
    std::stringstream in(fileText("/proc/" + std::to_string(pid) + "/" + name));
    for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
    return out;
}

/// What a device has of one terminal: the bytes from stream position `from` on, as it put them
/// together from `terminalShown` and `terminalOutput`.
struct Copy {
    std::uint64_t from = 0;
    std::string bytes;
    std::uint64_t end() const { return from + bytes.size(); }
};

Copy copyOf(const std::vector<Message>& messages, std::uint32_t id) {
    Copy copy;
    bool shown = false;
    for (const auto& message : messages) {
        if (const auto* at = message.as<msg::TerminalShown>(); at && at->id == id) {
            if (!shown || at->position != copy.end()) copy = {at->position, {}};
            shown = true;
        } else if (const auto* piece = message.as<msg::TerminalOutput>(); piece && piece->id == id) {
            copy.bytes += asText(piece->data);
        }
    }
    return copy;
}

/// A device's side of the terminals: opening, typing and waiting for what they print.
struct Terminals {
    ScriptedDevice& device;

    std::uint32_t open(std::uint16_t columns = 80, std::uint16_t rows = 24) {
        device.send(msg::ShowTerminal{0, 0, columns, rows});
        auto shown = device.waitFor<msg::TerminalShown>();
        if (!shown) throw std::runtime_error("no terminal was shown");
        return shown->id;
    }
    void type(std::uint32_t id, std::string_view text) { device.send(msg::TerminalInput{id, toBytes(text)}); }
    Copy copy(std::uint32_t id) const { return copyOf(device.received(), id); }
    /// Whether the terminal's output holds `text`, once it does.
    bool prints(std::uint32_t id, std::string_view text, Duration patience = 10s) {
        return device.waitUntil(
            [&](const std::vector<Message>& messages) {
                return copyOf(messages, id).bytes.find(text) != std::string::npos;
            },
            patience);
    }
    /// The shell's process id, which it prints itself.
    int shellOf(std::uint32_t id) {
        type(id, "echo pid-$$\n");
        std::regex printed(R"(pid-(\d+)\r\n)");
        int pid = 0;
        device.waitUntil([&](const std::vector<Message>& messages) {
            auto text = copyOf(messages, id).bytes;
            std::smatch found;
            if (std::regex_search(text, found, printed)) pid = std::stoi(found[1].str());
            return pid > 0;
        });
        return pid;
    }
};

/// The program's log, for failure messages.
std::string logOf(TestDesktop& desktop) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(desktop.folder() / "logs"))
        if (entry.path().filename().string().find("mirlbeam") != std::string::npos)
            all += fileText(entry.path());
    return all;
}

TEST(Terminals, ALoginShellWithJobControlItsSizeAndExactlyTheEnvironmentItWasGiven) {
    TestDesktop desktop;
    auto device = startAllowing(desktop, true);
    Terminals terminals{*device};
    auto id = terminals.open();
    int shell = terminals.shellOf(id);
    ASSERT_GT(shell, 0) << logOf(desktop);

    // The program's own process became the account's shell, as a login shell.
    passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    std::string shellPath = account->pw_shell;
    EXPECT_EQ(procList(shell, "cmdline"),
              std::vector<std::string>{"-" + fs::path(shellPath).filename().string()});
    auto given = desktop.environment();
    std::map<std::string, std::string> expected{
        {"HOME", given.at("HOME")},     {"USER", account->pw_name}, {"LOGNAME", account->pw_name},
        {"SHELL", shellPath},           {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"},
        {"TERM_PROGRAM", "Mirlbeam"},   {"LANG", given.at("LANG")}, {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"TMPDIR", given.at("TMPDIR")},
    };
    std::map<std::string, std::string> environment;
    for (const auto& entry : procList(shell, "environ")) {
        auto equals = entry.find('=');
        environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
    }
    EXPECT_EQ(environment, expected) << "nothing else of the program's environment reaches the shell";

    // A foreground job gets the terminal, and Ctrl-C ends it and gives the terminal back to the shell.
    terminals.type(id, "sleep 1000\n");
    int job = 0;
    ASSERT_TRUE(eventually([&] {
        auto state = processState(shell);
        job = state ? state->foreground : 0;
        return job > 0 && job != shell && processName(job) == "sleep";
    })) << terminals.copy(id).bytes;
    terminals.type(id, "\x03");
    EXPECT_TRUE(eventually([&] { return !alive(job); }));
    EXPECT_TRUE(eventually([&] { return processState(shell) && processState(shell)->foreground == shell; }));
    terminals.type(id, "echo back-$((40+2))\n");
    EXPECT_TRUE(terminals.prints(id, "back-42\r\n")) << terminals.copy(id).bytes;

    // The terminal takes each size the device asks for, within the bounds.
    struct Size {
        std::uint16_t columns, rows;
        const char* seen;
    };
    const Size sizes[] = {{80, 24, "24 80"}, {132, 50, "50 132"}, {9999, 1, "4 500"}, {0, 1000, "300 10"}};
    int step = 0;
    for (const auto& size : sizes) {
        ++step;
        if (step > 1) device->send(msg::ResizeTerminal{id, size.columns, size.rows});
        terminals.type(id, "echo size" + std::to_string(step) + "-$(stty size)\n");
        EXPECT_TRUE(terminals.prints(id, "size" + std::to_string(step) + "-" + size.seen + "\r\n"))
            << size.columns << "x" << size.rows << ": " << terminals.copy(id).bytes;
    }
}

/// The numbers of the lines "line-N" in `text`, in order.
std::vector<int> lineNumbers(const std::string& text) {
    std::vector<int> numbers;
    std::regex line(R"(line-(\d+)\r\n)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        numbers.push_back(std::stoi((*it)[1].str()));
    return numbers;
}

/// A new link of the same device, back after it was away and showing terminal `id` from `have` on,
/// and what the host said of where its output goes on.
std::pair<std::unique_ptr<ScriptedDevice>, msg::TerminalShown> comeBack(const PairingSecret& secret,
                                                                        std::uint32_t id, std::uint64_t have,
                                                                        std::uint16_t columns) {
    auto device = admittedDevice(secret);
    if (!device) throw std::runtime_error("the device was not admitted again");
    device->send(msg::ShowTerminal{id, have, columns, 24});
    auto shown = device->waitFor<msg::TerminalShown>();
    if (!shown || shown->id != id) throw std::runtime_error("the terminal was not shown again");
    return {std::move(device), *shown};
}

TEST(Terminals, AReattachedDeviceGoesOnFromWhatItHadOrFromTheWindowsStart) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    allowTerminals(desktop, true);
    auto first = startWithDevice(desktop, secret);
    auto home = desktop.home();
    // Wide enough that no typed line wraps.
    constexpr std::uint16_t columns = 400;

    // Half the lines while the device looks, the rest while it is away.
    Terminals before{*first};
    auto id = before.open(columns);
    before.type(id,
                "for i in $(seq 1 300); do echo line-$i; [ $i = 100 ] && while [ ! -e away ]; do sleep 0.01; "
                "done; done; touch done\n");
    ASSERT_TRUE(before.prints(id, "line-100\r\n")) << before.copy(id).bytes;
    first->disconnect();
    auto had = before.copy(id);
    std::ofstream(home / "away").close();
    ASSERT_TRUE(eventually([&] { return fs::exists(home / "done"); }));

    auto [second, shown] = comeBack(secret, id, had.end(), columns);
    Terminals after{*second};
    EXPECT_EQ(shown.position, had.end()) << "the device's copy goes on";
    ASSERT_TRUE(after.prints(id, "line-300\r\n")) << after.copy(id).bytes;
    std::vector<int> all(300);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(lineNumbers(had.bytes + after.copy(id).bytes), all) << "no line lost or repeated";

    // More than the window while the device is away: it goes on from the window's start.
    after.type(id, "while [ ! -e away2 ]; do sleep 0.01; done; seq 1 400000; touch done2\n");
    ASSERT_TRUE(after.prints(id, "touch done2\r\n"));
    second->disconnect();
    auto had2 = after.copy(id);
    std::ofstream(home / "away2").close();
    ASSERT_TRUE(eventually([&] { return fs::exists(home / "done2"); }, 30s));

    auto [third, moved] = comeBack(secret, id, had2.end(), columns);
    Terminals last{*third};
    EXPECT_GT(moved.position, had2.end());
    auto window = moved.live - moved.position;
    EXPECT_GE(window, OutputWindow::kept);
    EXPECT_LE(window, OutputWindow::limit);
    ASSERT_TRUE(last.prints(id, "\r\n400000\r\n")) << logOf(desktop);
    auto copy = last.copy(id);
    EXPECT_EQ(copy.from, moved.position);
    ASSERT_GE(copy.bytes.size(), window);

    // The window holds the tail of the numbers, whole: the end of one line, then each next one.
    auto firstEnd = copy.bytes.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    std::string piece = copy.bytes.substr(0, firstEnd + 1);
    std::stringstream lines(copy.bytes.substr(firstEnd + 1));
    int next = 0;
    bool inOrder = true;
    for (std::string line; next != 400000 && std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int number = std::stoi(line);
        if (next == 0)
            EXPECT_TRUE((std::to_string(number - 1) + "\r\n").ends_with(piece))
                << "'" << piece << "' before " << number;
        else
            inOrder = inOrder && number == next + 1;
        next = number;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, 400000);
}

TEST(Terminals, TwelveAtMostClosesEndThemAndNoShellOutlivesTheProgram) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    allowTerminals(desktop, true);
    auto& program = desktop.launchProgram();
    auto device = admittedDevice(secret);
    ASSERT_TRUE(device) << program.output();
    Terminals terminals{*device};

    std::vector<std::uint32_t> ids;
    std::map<std::uint32_t, int> shells;
    for (std::size_t i = 0; i < TerminalService::terminalLimit; ++i) {
        auto id = terminals.open();
        ids.push_back(id);
        shells[id] = terminals.shellOf(id);
        ASSERT_GT(shells[id], 0) << logOf(desktop);
    }
    device->send(msg::ShowTerminal{0, 0, 80, 24});
    auto refused = device->waitFor<msg::Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, TerminalService::tooManyText);

    // A shell that ignores the hang-up is killed a while after its close.
    auto stubborn = ids.back();
    terminals.type(stubborn, "trap '' HUP; exec sleep 1000\n");
    ASSERT_TRUE(eventually([&] { return processName(shells[stubborn]) == "sleep"; }));
    auto closedAt = std::chrono::steady_clock::now();
    device->send(msg::CloseTerminal{stubborn});
    EXPECT_TRUE(eventually([&] { return !alive(shells[stubborn]); }));
    EXPECT_GT(std::chrono::steady_clock::now() - closedAt, 2s) << "the hang-up alone did not end it";
    auto closed = device->waitFor<msg::TerminalClosed>();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, stubborn);

    // One closed while another is looked at leaves the list; the one looked at says it closed.
    device->send(msg::ShowTerminal{ids[0], 0, 80, 24});
    ASSERT_TRUE(device->waitFor<msg::TerminalShown>());
    device->send(msg::CloseTerminal{ids[1]});
    EXPECT_TRUE(eventually([&] { return !alive(shells[ids[1]]); }));
    device->send(msg::CloseTerminal{ids[0]});
    closed = device->waitFor<msg::TerminalClosed>();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, ids[0]);
    EXPECT_TRUE(eventually([&] { return !alive(shells[ids[0]]); }));
    std::vector<std::uint32_t> listed;
    ASSERT_TRUE(eventually([&] {
        device->send(msg::RequestWindowList{});
        auto list = device->waitFor<msg::TerminalList>(2s);
        listed.clear();
        if (list)
            for (const auto& terminal : list->list.terminals) listed.push_back(terminal.id);
        return listed.size() == TerminalService::terminalLimit - 3;
    }));
    std::vector<std::uint32_t> open(ids.begin() + 2, ids.end() - 1);
    EXPECT_EQ(listed, open);

    // Room again; and one more that ignores the hang-up stays open until the program quits.
    auto again = terminals.open();
    shells[again] = terminals.shellOf(again);
    ASSERT_GT(shells[again], 0);
    terminals.type(ids[2], "trap '' HUP; exec sleep 1000\n");
    ASSERT_TRUE(eventually([&] { return processName(shells[ids[2]]) == "sleep"; }));

    program.signal(SIGTERM);
    auto ended = program.wait(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded()) << ended->text() << "\n" << program.output();
    for (auto [id, pid] : shells)
        EXPECT_TRUE(eventually([pid] { return !alive(pid); }, 5s))
            << "the shell of terminal " << id << " is left";
}

/// Whether a process named `name` runs on this machine.
bool anyRunning(const std::string& name) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        auto pid = entry.path().filename().string();
        if (!pid.empty() && std::ranges::all_of(pid, [](unsigned char c) { return std::isdigit(c) != 0; }) &&
            processName(std::stoi(pid)) == name && alive(std::stoi(pid)))
            return true;
    }
    return false;
}

/// The ids of the installed apps that the device is offered now.
std::set<std::string> offeredApps(ScriptedDevice& device) {
    device.send(msg::RequestInstalledApps{});
    auto list = device.waitFor<msg::InstalledApps>(10s);
    if (!list) throw std::runtime_error("no list of installed apps");
    std::set<std::string> ids;
    for (const auto& app : list->apps) ids.insert(app.bundleID.str());
    return ids;
}

/// A terminal the person has open, beside an ordinary app's window.
struct OpenShell {
    explicit OpenShell(TestDesktop& desktop) : bystander(desktop, "Bystander", "400x300") {
        desktop.launch({"xterm", "-T", "Open shell", "-geometry", "60x15+500+40"});
        auto found = desktop.waitForWindow("Open shell", 10s);
        if (!found) throw std::runtime_error("no terminal window");
        window = *found;
    }
    PatchWindow bystander;
    ClientWindow window;
};

/// The titles of the device's newest window list, once it names the bystander.
std::set<std::string> listedTitles(ScriptedDevice& device) {
    if (!listed(device, "Bystander")) throw std::runtime_error("the list lacks an ordinary window");
    device.send(msg::RequestWindowList{});
    auto list = device.waitFor<msg::WindowList>(10s);
    if (!list) throw std::runtime_error("no window list");
    std::set<std::string> titles;
    for (const auto& window : list->windows) titles.insert(window.title.str());
    return titles;
}

TEST(Terminals, TurnedOffInTheSettingsNoneOpensNorAnyAppThatGivesAShell) {
    TestDesktop desktop;
    OpenShell openShell(desktop);
    auto device = startAllowing(desktop, false);
    device->send(msg::ShowTerminal{0, 0, 80, 24});
    auto refused = device->waitFor<msg::Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, TerminalService::turnedOffText);
    EXPECT_FALSE(device->waitFor<msg::TerminalShown>(0ms));

    // Neither the terminal emulators nor the apps that run inside one (vim's entry says so) are
    // offered, and vim does not open.
    auto offered = offeredApps(*device);
    EXPECT_TRUE(offered.contains("org.xfce.mousepad")) << "the list lacks an ordinary app";
    for (const char* shell : {"vim", "debian-xterm", "debian-uxterm", "python3.11"})
        EXPECT_FALSE(offered.contains(shell)) << shell << " is offered";
    device->send(msg::OpenApp{"vim"});
    EXPECT_TRUE(device->waitFor<msg::Error>(5s)) << "opening vim was not refused";
    EXPECT_FALSE(eventually([] { return anyRunning("vim"); }, 2s)) << "vim runs";

    // Nor is a terminal that the person has open: typing into its window would reach its shell.
    EXPECT_FALSE(listedTitles(*device).contains("Open shell")) << "the open terminal is listed";
    device->send(msg::SelectWindow{std::uint32_t(openShell.window.id)});
    EXPECT_TRUE(device->waitFor<msg::Error>(10s)) << "showing the open terminal was not refused";
    EXPECT_FALSE(device->waitFor<msg::VideoConfig>(1s)) << "the open terminal was shown";
}

TEST(Terminals, TurnedOffNoKeyReachesATerminalThatAnAppOpensInsideItself) {
    // An editor that the device may work in, until it opens a terminal of its own: gvim's
    // ":terminal" runs a shell in a pane of its window.
    TestDesktop desktop;
    auto reached = fs::path(desktop.environment().at("HOME")) / "reached";
    desktop.launch({"gvim", "-f", "-u", "NONE", "-U", "NONE", "-N", "--noplugin", "--cmd",
                    "set title titlestring=Notes guioptions-=T guicursor=a:blinkon0"});
    auto editor = desktop.waitForWindow("Notes", 20s);
    ASSERT_TRUE(editor && editor->pid > 0);
    auto device = startAllowing(desktop, false);
    auto window = listed(*device, "Notes");
    ASSERT_TRUE(window) << "an editor without a terminal is not offered";
    device->send(msg::SelectWindow{window->id});
    ASSERT_TRUE(device->waitFor<msg::VideoConfig>(10s)) << "the editor was not shown";
    device->send(msg::TypeText{0, ":terminal"});
    device->send(msg::PressKey{SpecialKey::return_, {}});
    ASSERT_TRUE(eventually([&] { return platform::holdsPseudoTerminal(editor->pid); }, 10s))
        << "the editor opened no terminal";
    EXPECT_FALSE(device->waitFor<msg::Error>(0s));

    // What the device types now would go to the shell: none of it goes out, the device is told, and
    // the editor leaves its view and its list.
    device->send(msg::TypeText{0, "echo yes > " + reached.string()});
    device->send(msg::PressKey{SpecialKey::return_, {}});
    EXPECT_FALSE(eventually([&] { return fs::exists(reached); }, 3s))
        << "the device's keys reached the shell";
    auto refused = device->waitFor<msg::Error>(10s);
    ASSERT_TRUE(refused) << "the device was not told";
    EXPECT_EQ(refused->text, TerminalService::turnedOffText);
    while (device->waitFor<msg::WindowList>(0s)) {
    }
    device->send(msg::RequestWindowList{});
    auto list = device->waitFor<msg::WindowList>(10s);
    ASSERT_TRUE(list);
    EXPECT_FALSE(std::ranges::any_of(list->windows, [](const auto& w) { return w.title == Text("Notes"); }))
        << "the editor with its terminal is still offered";
    device->send(msg::SelectWindow{window->id});
    EXPECT_TRUE(device->waitFor<msg::Error>(10s)) << "showing it again was not refused";
    EXPECT_FALSE(device->waitFor<msg::VideoConfig>(1s)) << "it was shown again";
}

TEST(Terminals, AllowedAnAppThatRunsInATerminalIsOfferedAndOpens) {
    TestDesktop desktop;
    OpenShell openShell(desktop);
    auto device = startAllowing(desktop, true);
    EXPECT_TRUE(listedTitles(*device).contains("Open shell")) << "the open terminal is not listed";
    auto offered = offeredApps(*device);
    for (const char* shell : {"vim", "debian-xterm"}) EXPECT_TRUE(offered.contains(shell)) << shell;
    device->send(msg::OpenApp{"vim"});
    EXPECT_TRUE(eventually([] { return anyRunning("vim"); }, 15s)) << "vim did not start";
}

}  // namespace
}  // namespace mirl::desktop
