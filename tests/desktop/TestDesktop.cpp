/*
 * Builds a private X11 desktop from real server processes, runs programs on it and takes it all
 * down again. The constructor checks the options, makes a temporary folder and calls start, which
 * brings up the system bus, X server, session bus, window manager and tray in that order, waiting
 * for each that a later one needs. Processes are kept in the order they started, and stopAll ends
 * them in reverse. The environment handed to a process is made from what is known at that moment,
 * so the display and the session bus must be recorded before anything that needs them starts. On
 * failure, logs and a screenshot are saved before the folder goes.
 */
#include "tests/desktop/TestDesktop.h"

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/desktop/DesktopParts.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {

namespace {

namespace fs = std::filesystem;

// Xlib's own handler ends the whole process on an error. A window can vanish between being found
// and being asked about, and that must not end the test; the handler's return value is ignored.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

/// Only one desktop at a time may lay its system bus over the namespace's /run.
std::atomic<bool> systemBusTaken{false};

}  // namespace

void mustWrite(const fs::path& path, std::string_view text) {
    if (!test::writeFile(path, text)) throw std::runtime_error("cannot write " + path.string());
}

// Field 0 is the login name and any other number the shell. The entry's strings lie in the local
// buffer, so they are copied into the result before it goes. An account that cannot be looked up
// gives an empty string.
std::string userField(int which) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    switch (which) {
        case 0:
            return entry.pw_name;
        default:
            return entry.pw_shell;
    }
}

DisplayPointer openDisplay(const std::string& name) {
    // Both settings hold for the whole process, so they are made once however many displays are
    // opened. XInitThreads has to come before any other Xlib call.
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(ignoreXError);
    });
    DisplayPointer display(XOpenDisplay(name.c_str()));
    if (!display) throw std::runtime_error("cannot open display " + name);
    return display;
}

TestDesktop::TestDesktop(DesktopOptions options) : options_(options) {
    // The login manager's mock lives on the system bus, so asking for it asks for the bus too.
    // This comes first because the checks below look at withSystemBus.
    if (options_.withLogin) options_.withSystemBus = true;
    if (const char* isolated = std::getenv("MIRL_DESKTOP_ISOLATED");
        !isolated || std::string(isolated) != "1")
        throw std::runtime_error(
            "a test desktop needs namespaces of its own: run the test through "
            "tests/desktop/isolated, as ctest does");
    if (options_.compositor && options_.windowManager != WindowManager::xfwm4)
        throw std::invalid_argument("only xfwm4 brings a compositor");
    if (options_.withSystemBus && !options_.enter.empty())
        throw std::invalid_argument("a desktop on another computer uses that computer's system bus");
    const char* temporary = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the string holds the real folder's name
    // afterwards.
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/desktop.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    folder_ = pattern;
    // The exchange takes the flag and tells whether it was taken already, in one step, so two
    // desktops cannot both win. One that wants no system bus does not touch the flag.
    // holdsSystemBus_ is set after this point, so that stopAll frees the flag just for the desktop
    // that took it.
    if (options_.withSystemBus && systemBusTaken.exchange(true)) {
        fs::remove_all(folder_);
        throw std::runtime_error("another desktop of this test holds the system bus");
    }
    holdsSystemBus_ = options_.withSystemBus;
    try {
        start();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the clean-up is
        // done here. Saving comes first: stopAll ends the X server needed for the screenshot and
        // deletes the logs.
        saveForFailure();
        stopAll();
        throw;
    }
}

TestDesktop::~TestDesktop() {
    // While an exception is leaving the test body, googletest has not recorded a failure yet, so
    // the exceptions under way are counted as well.
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0) saveForFailure();
    stopAll();
}

void TestDesktop::start() {
    for (auto sub : {"home", "config", "data", "cache", "runtime", "tmp", "logs", "input"})
        fs::create_directory(folder_ / sub);
    // The runtime folder has to be closed to other users, as the XDG rules ask; some programs
    // refuse one that is not.
    fs::permissions(folder_ / "runtime", fs::perms::owner_all);
    auto begin = std::chrono::steady_clock::now();
    if (options_.withSystemBus) startSystemBus();

    // The X server picks a free display number itself and writes it once it accepts connections.
    std::string config = test::readFile(MIRL_DESKTOP_XORG_CONF);
    // The input devices' folder differs for each desktop, so its path is put in for every "@DIR@";
    // 5 is the length of that mark.
    for (auto at = config.find("@DIR@"); at != std::string::npos; at = config.find("@DIR@", at))
        config.replace(at, 5, (folder_ / "input").string());
    mustWrite(folder_ / "xorg.conf", config);
    {
        Pipe ready;
        // The final argument makes the server run directly, without the prefix that options_.enter
        // puts before other commands. The descriptor 3 of "-displayfd" is the pipe's write end.
        xorg_ = &startService({"/usr/lib/xorg/Xorg", "-displayfd", "3", "-config",
                               (folder_ / "xorg.conf").string(), "-logfile", (folder_ / "xorg.log").string(),
                               "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-nolock"},
                              ready.write, true);
        // A line "7" makes this display 7. From here on environment() includes DISPLAY, so what
        // starts later finds the server.
        display_ = std::stoi(readLine(ready, *xorg_, "the X server", 10s));
    }
    x_ = std::make_unique<X>();
    x_->display = openDisplay(displayName());
    x_->root = DefaultRootWindow(x_->display.get());
    width_ = DisplayWidth(x_->display.get(), DefaultScreen(x_->display.get()));
    height_ = DisplayHeight(x_->display.get(), DefaultScreen(x_->display.get()));

    // The session bus comes after the server, so that services it starts know the display.
    {
        Pipe address;
        auto& bus = startService({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                                  "--address=unix:path=" + (folder_ / "runtime" / "bus").string()},
                                 address.write);
        // From here on environment() includes the session bus's address; the X server and the bus
        // itself were started without it.
        sessionBus_ = readLine(address, bus, "the session bus", 5s);
    }
    // Sets a known layout, so that key codes mean the same on every machine that runs the tests.
    auto keymap = run({"setxkbmap", "-rules", "evdev", "-model", "pc105", "us"});
    if (!keymap.succeeded()) throw std::runtime_error("setxkbmap failed: " + keymap.text());

    Process* manager = nullptr;
    if (options_.windowManager == WindowManager::openbox)
        manager = &startService({"openbox", "--sm-disable"});
    else
        manager = &startService({"xfwm4", "--compositor=" + std::string(options_.compositor ? "on" : "off"),
                                 "--vblank=off", "--sm-client-disable"});
    // Up once it has set the desktops' number too: a panel that finds none waits a whole second.
    waitUntil("the window manager", manager, 10s, [&] {
        // Owning WM_S0 marks the window manager of screen 0, but it can be taken before the root
        // window's properties are written, so both properties are waited for as well.
        return selectionOwner("WM_S0") &&
               !x_->property<unsigned long>(x_->root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() &&
               !x_->property<unsigned long>(x_->root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL).empty();
    });
    Process* tray = nullptr;
    const std::string& background = options_.trayBackground;
    if (options_.tray == Tray::tint2) {
        fs::path panel = MIRL_DESKTOP_TINT2RC;
        // The shipped configuration is left alone: a copy in the desktop's folder gets the new
        // colour. If the usual line is not found, the copy has the same text as the original.
        if (!background.empty()) {
            std::string text = test::readFile(panel);
            const std::string usual = "background_color = #303030";
            if (auto at = text.find(usual); at != std::string::npos)
                text.replace(at, usual.size(), "background_color = " + background);
            panel = folder_ / "tint2rc";
            mustWrite(panel, text);
        }
        tray = &startService({"tint2", "-c", panel.string()});
    } else if (options_.tray == Tray::trayer) {
        // The background comes as "#RRGGBB", while trayer takes a hexadecimal number: "#303030" is
        // passed on as "0x303030".
        Argv trayer{"trayer",  "--edge",   "bottom", "--align",       "right", "--widthtype",
                    "request", "--height", "24",     "--SetDockType", "true"};
        // A tint with no transparency is a solid background.
        if (!background.empty())
            trayer.insert(trayer.end(),
                          {"--transparent", "true", "--alpha", "0", "--tint", "0x" + background.substr(1)});
        tray = &startService(trayer);
    }
    if (options_.compositor && options_.windowManager == WindowManager::xfwm4)
        waitUntil("the compositor", manager, 10s, [&] { return hasCompositor(); });
    if (tray) waitUntil("the tray", tray, 10s, [&] { return trayWindow().has_value(); });
    // Set when startSystemBus ran. Avahi has been probing since then, alongside everything above,
    // so waiting this late costs less time than waiting at once.
    if (avahi_) {
        waitUntil("avahi-daemon", avahi_, 10s,
                  [&] { return avahi_->output().find("Server startup complete") != std::string::npos; });
    }
    startupTime_ = std::chrono::steady_clock::now() - begin;
}

// Starts a part of the desktop and keeps its command under the program's file name, so
// "/usr/bin/python3" is found as "python3". A service given a pipe is not kept: its descriptor
// belongs to that one start, so restart and service do not find the buses or the X server. The
// reference stays valid until stopAll, as the vector holds pointers.
Process& TestDesktop::startService(const Argv& argv, std::optional<int> passed, bool here) {
    if (!passed) services_[fs::path(argv[0]).filename().string()] = {argv, here};
    auto env = environment();
    processes_.push_back(std::make_unique<Process>(here ? argv : entered(argv), env, nextLog(argv[0]),
                                                   folder_ / "home", passed));
    return *processes_.back();
}

Process& TestDesktop::service(std::string_view name) {
    // Searched from the newest, so that after a restart the new process is found and not the one
    // it replaces, which stays in the list.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it)
        if (services_.contains((*it)->name()) && (*it)->name() == name) return **it;
    throw std::runtime_error("the desktop runs no " + std::string(name));
}

Process& TestDesktop::restart(std::string_view name) {
    auto found = services_.find(name);
    if (found == services_.end()) throw std::runtime_error("the desktop never ran " + std::string(name));
    // Taken as a copy, because startService writes to the same entry of services_ while it uses
    // these arguments. The earlier process is not stopped here; it stays in processes_ until
    // stopAll.
    auto [argv, here] = found->second;
    return startService(argv, std::nullopt, here);
}

// Puts the words of options_.enter in front of the command. With none, the command runs as it is.
Argv TestDesktop::entered(const Argv& argv) const {
    Argv whole = options_.enter;
    whole.insert(whole.end(), argv.begin(), argv.end());
    return whole;
}

fs::path TestDesktop::nextLog(const std::string& name) {
    // Two digits keep the files in starting order when sorted by name: the first is "01-Xorg.log"
    // on a desktop without a system bus. From 100 on the number is used as it is.
    auto number = std::to_string(++logs_);
    if (number.size() < 2) number.insert(0, "0");
    return folder_ / "logs" / (number + "-" + fs::path(name).filename().string() + ".log");
}

// Built from nothing, so that the tester's own settings, display and session bus do not leak in.
// Just PATH and the sanitizers' options are taken over from the test's process. All folders point
// into the desktop's own, which is deleted at the end.
Environment TestDesktop::environment() const {
    Environment env;
    const char* path = std::getenv("PATH");
    env["PATH"] = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    env["LANG"] = "C.UTF-8";
    env["USER"] = env["LOGNAME"] = userField(0);
    env["SHELL"] = userField(1);
    env["HOME"] = (folder_ / "home").string();
    env["XDG_CONFIG_HOME"] = (folder_ / "config").string();
    env["XDG_DATA_HOME"] = (folder_ / "data").string();
    env["XDG_CACHE_HOME"] = (folder_ / "cache").string();
    env["XDG_RUNTIME_DIR"] = (folder_ / "runtime").string();
    env["TMPDIR"] = (folder_ / "tmp").string();
    env["XDG_SESSION_TYPE"] = "x11";
    // The login manager stands in without a way to find a process's session.
    if (options_.withLogin) env["XDG_SESSION_ID"] = sessionID;
    if (display_ >= 0) env["DISPLAY"] = displayName();
    if (!sessionBus_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = sessionBus_;
    for (auto name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env[name] = value;
    return env;
}

// Starts a program without waiting for it; stopAll ends it if it is still running. Entries of
// `extra` replace those of the desktop's environment. The command is not kept for restart.
Process& TestDesktop::launch(const Argv& argv, const Environment& extra) {
    auto env = environment();
    for (const auto& [key, value] : extra) env[key] = value;
    processes_.push_back(
        std::make_unique<Process>(entered(argv), env, nextLog(argv.at(0)), folder_ / "home"));
    return *processes_.back();
}

std::optional<fs::path> TestDesktop::program() {
#ifdef MIRL_PROGRAM
    return fs::path(MIRL_PROGRAM);
#else
    return std::nullopt;
#endif
}

Process& TestDesktop::launchProgram(const Argv& arguments, const Environment& extra) {
    auto path = program();
    if (!path) throw std::runtime_error("the program was not built");
    // Started as the user's installed program, so that it does not first offer to install itself.
    auto installed = folder_ / "home" / ".local" / "bin" / "mirlbeam";
    std::error_code missing;
    // symlink_status looks at the link itself and not at its target, so a second launch sees the
    // link of the first and does not try to create it again, which would throw.
    if (!fs::exists(fs::symlink_status(installed, missing))) {
        fs::create_directories(installed.parent_path());
        fs::create_symlink(*path, installed);
    }
    Argv argv{installed.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return launch(argv, extra);
}

ExitStatus TestDesktop::run(const Argv& argv, Duration timeout) {
    return runToEnd(entered(argv), environment(), nextLog(argv.at(0)), folder_ / "home", timeout);
}

// Works like run, then reads back the command's own log file as its output. Each command gets a
// new log, so nothing of an earlier one is mixed in.
TestDesktop::Outcome TestDesktop::capture(const Argv& argv, Duration timeout) {
    auto log = nextLog(argv.at(0));
    auto status = runToEnd(entered(argv), environment(), log, folder_ / "home", timeout);
    std::ifstream in(log, std::ios::binary);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

void TestDesktop::screenshot(const fs::path& png) {
    auto status = run({"import", "-window", "root", png.string()});
    // The file is looked for as well as the exit status, so a command that reports success without
    // writing a picture still counts as failed.
    if (!status.succeeded() || !fs::exists(png))
        throw std::runtime_error("no screenshot of " + displayName() + ": " + status.text());
}

// Lies in the build folder and not in the desktop's own, so the pictures outlive the desktop.
fs::path TestDesktop::screenshotFolder() {
    fs::path folder = fs::path(MIRL_DESKTOP_BUILD) / "desktop-screenshots";
    fs::create_directories(folder);
    return folder;
}

// Polls every 5 ms until `done` holds. The condition is tested first, so one that already holds
// returns at once, whatever the service's state. A service that has ended is reported right away
// with the tail of its output, without waiting out the time; with a null service just the deadline
// counts.
void TestDesktop::waitUntil(const std::string& what, Process* service, Duration timeout,
                            const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (service && !service->running())
            throw std::runtime_error(what + " ended (" + service->wait(0s)->text() + "):\n" +
                                     tail(service->output()));
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(what + " was not up in time:\n" +
                                     (service ? tail(service->output()) : std::string()));
        std::this_thread::sleep_for(5ms);
    }
}

// Runs while another error may be on its way, so copying and deleting report to an ignored error
// code and a failed screenshot is merely printed. What an earlier run left for the same test and
// display is replaced.
void TestDesktop::saveForFailure() {
    std::string test = "outside-a-test";
    if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would make nested folders:
    // "Sizes/Tray.Shows/0" becomes "Sizes_Tray.Shows_0".
    for (char& c : test)
        if (c == '/') c = '_';
    auto where = fs::path(MIRL_DESKTOP_BUILD) / "desktop-failures" / test /
                 (display_ >= 0 ? "display-" + std::to_string(display_) : "no-display");
    std::error_code ignored;
    fs::remove_all(where, ignored);
    fs::create_directories(where, ignored);
    // start can fail before the server is up, and then there is nothing to take a picture of.
    if (x_ && xorg_ && xorg_->running()) {
        try {
            screenshot(where / "screen.png");
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
        }
    }
    fs::copy_file(folder_ / "xorg.log", where / "xorg.log", ignored);
    for (const auto& log : fs::directory_iterator(folder_ / "logs", ignored))
        fs::copy_file(log.path(), where / log.path().filename(), ignored);
    std::cout << "Desktop " << displayName() << ": its logs and a screenshot are in " << where.string()
              << std::endl;
}

// Also called after a start that failed halfway, so it has to cope with parts that were not set
// up. The test's own X connection is closed first, before the server it leads to ends.
void TestDesktop::stopAll() {
    x_.reset();
    // The test's programs first, while the desktop they may talk to at their end is still there.
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) (*process)->stop(2s);
    processes_.clear();
    // They pointed into processes_, which has just been emptied.
    xorg_ = avahi_ = login_ = nullptr;
    // Undone in reverse order. MNT_DETACH takes a mount out of view even if something still has a
    // file open there.
    for (auto where = mounts_.rbegin(); where != mounts_.rend(); ++where)
        ::umount2(where->c_str(), MNT_DETACH);
    mounts_.clear();
    // Freed after the unmounting, so that the next desktop does not mount over this one's /run.
    if (holdsSystemBus_) systemBusTaken = false;
    holdsSystemBus_ = false;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Gives false when time runs out, where waitUntil throws, so a test can also use it to show that
// something does not happen. The condition is tested at least once, even with a limit of zero.
bool eventually(const std::function<bool()>& condition, Duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace mirl::desktop
