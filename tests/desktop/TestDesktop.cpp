#include "tests/desktop/TestDesktop.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/desktop/XConnection.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {

namespace {

namespace fs = std::filesystem;

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

void mustWrite(const fs::path& path, std::string_view text) {
    if (!test::writeFile(path, text)) throw std::runtime_error("cannot write " + path.string());
}

/// The last lines of a log, for an exception's message.
std::string tail(const std::string& text, std::size_t lines = 30) {
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

/// A pipe whose ends close with it; both close-on-exec, so only what is handed over on purpose
/// reaches a child.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

/// The first line `service` writes to the pipe, as a program prints its address or display.
std::string readLine(Pipe& pipe, Process& service, const std::string& what, Duration timeout) {
    pipe.closeWrite();
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(what + " said nothing in time:\n" + tail(service.output()));
        pollfd ready{pipe.read, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        char buffer[256];
        auto n = ::read(pipe.read, buffer, sizeof buffer);
        if (n <= 0) {
            service.wait(200ms);
            throw std::runtime_error(what + " ended before it was ready (" +
                                     (service.running() ? std::string("running") : "ended") + "):\n" +
                                     tail(service.output()));
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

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

/// Only one desktop at a time may lay its system bus over the namespace's /run.
std::atomic<bool> systemBusTaken{false};

constexpr std::string_view systemBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <!-- Everything is allowed: mock services of the tests own whatever names they stand in for. -->
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

/// The login manager's session that the desktop's programs are in.
constexpr const char* sessionID = "desktop";
constexpr const char* loginName = "org.freedesktop.login1";

constexpr std::string_view avahiConfig = "[server]\nuse-ipv6=no\n[publish]\npublish-aaaa-on-ipv4=no\n";

}  // namespace

DisplayPointer openDisplay(const std::string& name) {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(ignoreXError);
    });
    DisplayPointer display(XOpenDisplay(name.c_str()));
    if (!display) throw std::runtime_error("cannot open display " + name);
    return display;
}

struct TestDesktop::X {
    DisplayPointer display;
    Window root = 0;

    Atom atom(const char* name) const { return XInternAtom(display.get(), name, False); }

    /// A property's bytes (for format 8) or items (for 32, as longs); empty when missing.
    template <class T>
    std::vector<T> property(Window window, const char* name, Atom type) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display.get(), window, atom(name), 0, 1 << 16, False, type, &actualType,
                               &format, &count, &after, &data) != Success)
            return {};
        XPointer<unsigned char> owned(data);
        if (!data || actualType != type) return {};
        auto items = reinterpret_cast<const T*>(data);
        return {items, items + count};
    }
    std::string text(Window window, const char* name, Atom type) const {
        auto bytes = property<char>(window, name, type);
        return {bytes.begin(), bytes.end()};
    }

    /// Nothing when the window is gone.
    std::optional<ClientWindow> describe(Window id) const {
        XWindowAttributes attributes;
        Window child = 0;
        ClientWindow window;
        window.id = id;
        if (!XGetWindowAttributes(display.get(), id, &attributes) ||
            !XTranslateCoordinates(display.get(), id, root, 0, 0, &window.x, &window.y, &child))
            return std::nullopt;
        window.width = attributes.width;
        window.height = attributes.height;
        window.viewable = attributes.map_state == IsViewable;
        window.title = text(id, "_NET_WM_NAME", atom("UTF8_STRING"));
        if (window.title.empty()) window.title = text(id, "WM_NAME", XA_STRING);
        // WM_CLASS holds the instance, a zero byte, then the class.
        auto wmClass = text(id, "WM_CLASS", XA_STRING);
        if (auto zero = wmClass.find('\0'); zero != std::string::npos)
            window.wmClass = wmClass.substr(zero + 1, wmClass.find('\0', zero + 1) - zero - 1);
        if (auto pid = property<unsigned long>(id, "_NET_WM_PID", XA_CARDINAL); !pid.empty())
            window.pid = static_cast<int>(pid[0]);
        return window;
    }
};

TestDesktop::TestDesktop(DesktopOptions options) : options_(options) {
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
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/desktop.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    folder_ = pattern;
    if (options_.withSystemBus && systemBusTaken.exchange(true)) {
        fs::remove_all(folder_);
        throw std::runtime_error("another desktop of this test holds the system bus");
    }
    holdsSystemBus_ = options_.withSystemBus;
    try {
        start();
    } catch (...) {
        saveForFailure();
        stopAll();
        throw;
    }
}

TestDesktop::~TestDesktop() {
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0) saveForFailure();
    stopAll();
}

void TestDesktop::start() {
    for (auto sub : {"home", "config", "data", "cache", "runtime", "tmp", "logs", "input"})
        fs::create_directory(folder_ / sub);
    fs::permissions(folder_ / "runtime", fs::perms::owner_all);
    auto begin = std::chrono::steady_clock::now();
    if (options_.withSystemBus) startSystemBus();

    // The X server picks a free display number itself and writes it once it accepts connections.
    std::string config = test::readFile(MIRL_DESKTOP_XORG_CONF);
    for (auto at = config.find("@DIR@"); at != std::string::npos; at = config.find("@DIR@", at))
        config.replace(at, 5, (folder_ / "input").string());
    mustWrite(folder_ / "xorg.conf", config);
    {
        Pipe ready;
        xorg_ = &startService({"/usr/lib/xorg/Xorg", "-displayfd", "3", "-config",
                               (folder_ / "xorg.conf").string(), "-logfile", (folder_ / "xorg.log").string(),
                               "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-nolock"},
                              ready.write, true);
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
        sessionBus_ = readLine(address, bus, "the session bus", 5s);
    }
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
        return selectionOwner("WM_S0") &&
               !x_->property<unsigned long>(x_->root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() &&
               !x_->property<unsigned long>(x_->root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL).empty();
    });
    Process* tray = nullptr;
    if (options_.tray == Tray::tint2)
        tray = &startService({"tint2", "-c", MIRL_DESKTOP_TINT2RC});
    else if (options_.tray == Tray::trayer)
        tray = &startService({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                              "--height", "24", "--SetDockType", "true"});
    if (options_.compositor && options_.windowManager == WindowManager::xfwm4)
        waitUntil("the compositor", manager, 10s, [&] { return hasCompositor(); });
    if (tray) waitUntil("the tray", tray, 10s, [&] { return trayWindow().has_value(); });
    if (avahi_) {
        waitUntil("avahi-daemon", avahi_, 10s,
                  [&] { return avahi_->output().find("Server startup complete") != std::string::npos; });
    }
    startupTime_ = std::chrono::steady_clock::now() - begin;
}

void TestDesktop::startSystemBus() {
    for (const char* where : {"/run", "/etc/avahi"}) {
        if (::mount("tmpfs", where, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            throw std::runtime_error(std::string("cannot mount a tmpfs on ") + where + ": " +
                                     std::strerror(errno));
        mounts_.emplace_back(where);
    }
    fs::create_directories("/run/dbus");
    fs::create_directories("/run/avahi-daemon");
    fs::create_directories("/etc/avahi/services");
    mustWrite("/etc/avahi/avahi-daemon.conf", avahiConfig);
    mustWrite(folder_ / "system-bus.conf", systemBusConfig);

    // Loopback carries no multicast by default, and Avahi ignores an interface without it.
    auto multicast = run({"ip", "link", "set", "lo", "multicast", "on"});
    if (!multicast.succeeded())
        throw std::runtime_error("cannot turn on multicast on lo: " + multicast.text());
    {
        Pipe address;
        auto& bus = startService({"dbus-daemon", "--config-file=" + (folder_ / "system-bus.conf").string(),
                                  "--nofork", "--nopidfile", "--print-address=3"},
                                 address.write);
        readLine(address, bus, "the system bus", 5s);
    }
    // Waited for at the end of the start, as it takes the longest (it probes for its host name).
    avahi_ = &startService({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits"});
    if (options_.withLogin) startLogin();
}

void TestDesktop::startLogin() {
    // The mock's module comes with the system's own Python, which another one on PATH may lack.
    login_ = &startService({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
    auto user = userField(0);
    waitUntil("the login manager", login_, 10s, [&] {
        return capture({"gdbus", "call", "--system", "--dest", loginName, "--object-path",
                        "/org/freedesktop/login1", "--method", "org.freedesktop.DBus.Mock.AddSession",
                        sessionID, "seat0", std::to_string(::getuid()), user, "true"})
            .succeeded();
    });
}

std::string TestDesktop::callSession(const std::string& method, const Argv& arguments) {
    if (!login_) throw std::logic_error("this desktop has no login manager");
    Argv argv{"gdbus",
              "call",
              "--system",
              "--dest",
              loginName,
              "--object-path",
              std::string("/org/freedesktop/login1/session/") + sessionID,
              "--method",
              method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto answer = capture(argv);
    if (!answer.succeeded())
        throw std::runtime_error("the login manager failed " + method + ": " + answer.output);
    return answer.output;
}

int TestDesktop::lockRequests() {
    // Each call is listed as "(uint64 TIME, @av [])".
    auto calls = callSession("org.freedesktop.DBus.Mock.GetMethodCalls", {"Lock"});
    int count = 0;
    for (auto at = calls.find("uint64"); at != std::string::npos; at = calls.find("uint64", at + 1)) ++count;
    return count;
}

void TestDesktop::setLocked(bool locked) {
    callSession("org.freedesktop.login1.Session.SetLockedHint", {locked ? "true" : "false"});
}

Process& TestDesktop::startService(const Argv& argv, std::optional<int> passed, bool here) {
    if (!passed) services_[fs::path(argv[0]).filename().string()] = {argv, here};
    auto env = environment();
    processes_.push_back(std::make_unique<Process>(here ? argv : entered(argv), env, nextLog(argv[0]),
                                                   folder_ / "home", passed));
    return *processes_.back();
}

Process& TestDesktop::service(std::string_view name) {
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it)
        if (services_.contains((*it)->name()) && (*it)->name() == name) return **it;
    throw std::runtime_error("the desktop runs no " + std::string(name));
}

Process& TestDesktop::restart(std::string_view name) {
    auto found = services_.find(name);
    if (found == services_.end()) throw std::runtime_error("the desktop never ran " + std::string(name));
    auto [argv, here] = found->second;
    return startService(argv, std::nullopt, here);
}

Argv TestDesktop::entered(const Argv& argv) const {
    Argv whole = options_.enter;
    whole.insert(whole.end(), argv.begin(), argv.end());
    return whole;
}

fs::path TestDesktop::nextLog(const std::string& name) {
    auto number = std::to_string(++logs_);
    if (number.size() < 2) number.insert(0, "0");
    return folder_ / "logs" / (number + "-" + fs::path(name).filename().string() + ".log");
}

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

TestDesktop::Outcome TestDesktop::capture(const Argv& argv, Duration timeout) {
    auto log = nextLog(argv.at(0));
    auto status = runToEnd(entered(argv), environment(), log, folder_ / "home", timeout);
    std::ifstream in(log, std::ios::binary);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

void TestDesktop::screenshot(const fs::path& png) {
    auto status = run({"import", "-window", "root", png.string()});
    if (!status.succeeded() || !fs::exists(png))
        throw std::runtime_error("no screenshot of " + displayName() + ": " + status.text());
}

fs::path TestDesktop::screenshotFolder() {
    fs::path folder = fs::path(MIRL_DESKTOP_BUILD) / "desktop-screenshots";
    fs::create_directories(folder);
    return folder;
}

std::vector<ClientWindow> TestDesktop::windows() {
    std::vector<ClientWindow> found;
    for (Window id : x_->property<unsigned long>(x_->root, "_NET_CLIENT_LIST", XA_WINDOW))
        if (auto window = x_->describe(id)) found.push_back(std::move(*window));
    return found;
}

std::optional<WindowId> TestDesktop::activeWindow() {
    auto active = x_->property<unsigned long>(x_->root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active.front() == 0) return std::nullopt;
    return static_cast<WindowId>(active.front());
}

std::vector<ClientWindow> TestDesktop::trayIcons() {
    std::vector<ClientWindow> icons;
    Display* display = x_->display.get();
    const Atom embedInfo = x_->atom("_XEMBED_INFO");
    std::vector<Window> pending{x_->root};
    while (!pending.empty()) {
        Window window = pending.back(), root = 0, parent = 0, *children = nullptr;
        pending.pop_back();
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
        XPointer<Window> owned(children);
        pending.insert(pending.end(), children, children + count);
        int propertyCount = 0;
        XPointer<Atom> properties(XListProperties(display, window, &propertyCount));
        bool embedded = std::find(properties.get(), properties.get() + propertyCount, embedInfo) !=
                        properties.get() + propertyCount;
        if (!embedded || window == x_->root) continue;
        if (auto icon = x_->describe(window); icon && icon->viewable) icons.push_back(std::move(*icon));
    }
    return icons;
}

std::optional<ClientWindow> TestDesktop::waitForWindow(std::string_view title, Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (auto& window : windows())
            if (window.viewable && window.title.find(title) != std::string::npos) return window;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<WindowId> TestDesktop::selectionOwner(const std::string& selection) {
    Window owner = XGetSelectionOwner(x_->display.get(), x_->atom(selection.c_str()));
    if (owner == None) return std::nullopt;
    return owner;
}

std::optional<WindowId> TestDesktop::trayWindow() {
    return selectionOwner("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x_->display.get())));
}

bool TestDesktop::hasCompositor() {
    return selectionOwner("_NET_WM_CM_S" + std::to_string(DefaultScreen(x_->display.get()))).has_value();
}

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

void TestDesktop::saveForFailure() {
    std::string test = "outside-a-test";
    if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test)
        if (c == '/') c = '_';
    auto where = fs::path(MIRL_DESKTOP_BUILD) / "desktop-failures" / test /
                 (display_ >= 0 ? "display-" + std::to_string(display_) : "no-display");
    std::error_code ignored;
    fs::remove_all(where, ignored);
    fs::create_directories(where, ignored);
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

void TestDesktop::stopAll() {
    x_.reset();
    // The test's programs first, while the desktop they may talk to at their end is still there.
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) (*process)->stop(2s);
    processes_.clear();
    xorg_ = avahi_ = login_ = nullptr;
    for (auto where = mounts_.rbegin(); where != mounts_.rend(); ++where)
        ::umount2(where->c_str(), MNT_DETACH);
    mounts_.clear();
    if (holdsSystemBus_) systemBusTaken = false;
    holdsSystemBus_ = false;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool eventually(const std::function<bool()>& condition, Duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace mirl::desktop
