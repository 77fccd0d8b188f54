#pragma once
// A whole desktop for end-to-end tests: a real X server on a headless dummy screen with a local
// keyboard and mouse of its own, a window manager, a tray, a session bus, and a home and XDG folders
// of its own. Several run side by side; each starts in about a second.
//
// It expects the test to run through `tests/desktop/isolated` (ctest does that), which gives the test
// private network, mount and process namespaces. `withSystemBus` then mounts over /run and /etc/avahi
// of that namespace, so only one desktop of a test may ask for it at a time.
//
// When the test has failed by the time the desktop goes, the X server's log, every log of a program
// it started and a screenshot are copied to `desktop-failures/<suite.test>/<display>/` in the build
// tree, and the folder is printed.
//
// Threads: a desktop is made, used and destroyed on one thread, normally the test's. A desktop that
// cannot start throws `std::runtime_error` with the log of what failed.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Clock.h"
#include "tests/desktop/Process.h"

namespace mirl::desktop {

using WindowId = unsigned long;

enum class WindowManager { openbox, xfwm4 };
/// An XEmbed system tray (the kind Qt's tray icon uses when no StatusNotifier host is on the bus).
enum class Tray { none, tint2, trayer };

struct DesktopOptions {
    WindowManager windowManager = WindowManager::openbox;
    Tray tray = Tray::tint2;
    /// The tray's background, "#rrggbb"; empty for its usual dark grey.
    std::string trayBackground{};
    /// xfwm4's compositor; openbox has none, and asking it for one throws.
    bool compositor = false;
    /// A private system bus and an Avahi daemon on it, in this test's mount namespace.
    bool withSystemBus = false;
    /// A login manager on that system bus (which it then implies), with a session of this desktop's
    /// that its programs are in (`XDG_SESSION_ID`). Locking the session only records the request:
    /// the test plays the screen locker with `setLocked`.
    bool withLogin = false;
    /// A command prefix that runs every program of the desktop but its X server on another computer,
    /// such as `SecondHost::enter()`. Its programs reach the X server through the server's socket file,
    /// and the test reaches the desktop's buses through theirs.
    Argv enter{};
};

/// A window as the desktop lists it: a top-level window the window manager manages, or a tray icon.
struct ClientWindow {
    WindowId id = 0;
    std::string title;    ///< `_NET_WM_NAME`, else `WM_NAME`.
    std::string wmClass;  ///< The class half of `WM_CLASS`.
    int pid = 0;          ///< `_NET_WM_PID`; 0 when unset.
    int x = 0, y = 0;     ///< The client area's top-left corner on the screen, without the frame.
    int width = 0, height = 0;
    bool viewable = false;

    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

/// Polls `condition` until it holds; false once `limit` has passed without.
bool eventually(const std::function<bool()>& condition, Duration limit = 10s);

class TestDesktop {
  public:
    explicit TestDesktop(DesktopOptions options = {});
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    /// ":N".
    std::string displayName() const { return ":" + std::to_string(display_); }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    /// From the start until every part was up: the X server, the buses, the window manager, the tray.
    Duration startupTime() const { return startupTime_; }
    const DesktopOptions& options() const { return options_; }

    /// The desktop's own folder; home, XDG folders and logs are inside.
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path home() const { return folder_ / "home"; }
    /// What programs of this desktop see: DISPLAY, HOME, the XDG folders, the session bus, PATH,
    /// LANG and the sanitizers' options; nothing else of the test's environment.
    Environment environment() const;

    /// Starts a program on this desktop with `environment()` and `extra` over it, in its home. The
    /// handle lives as long as the desktop, which ends it if the test did not.
    Process& launch(const Argv& argv, const Environment& extra = {});
    /// The program under test, when it was built with the tests.
    static std::optional<std::filesystem::path> program();
    /// `program()` with `arguments`, started through a link in the desktop's `~/.local/bin`, as a user's
    /// installed program; throws when there is none.
    Process& launchProgram(const Argv& arguments = {}, const Environment& extra = {});
    /// Runs a short command of this desktop to its end (an xprop, an xdotool).
    ExitStatus run(const Argv& argv, Duration timeout = 10s);
    /// Like `run`, also giving what the command printed.
    struct Outcome {
        ExitStatus status;
        std::string output;
        bool succeeded() const { return status.succeeded(); }
    };
    Outcome capture(const Argv& argv, Duration timeout = 10s);

    /// A PNG of the whole screen. Throws when it could not be taken.
    void screenshot(const std::filesystem::path& png);
    /// A folder of the build tree for screenshots that a person should be able to look at after a
    /// passing run; made when asked for.
    static std::filesystem::path screenshotFolder();
    /// The managed top-level windows, oldest first. Windows that vanish while being read are left out.
    std::vector<ClientWindow> windows();
    /// The first viewable window whose title contains `title`, once there is one.
    std::optional<ClientWindow> waitForWindow(std::string_view title, Duration timeout = 5s);
    /// The window that the window manager says has the keyboard, if any.
    std::optional<WindowId> activeWindow();
    /// The system tray's window, while a tray holds the selection.
    std::optional<WindowId> trayWindow();
    /// The icons docked in the tray (viewable XEmbed clients), with their place on the screen: where
    /// the person clicks a program's tray icon.
    std::vector<ClientWindow> trayIcons();
    /// Whether a compositing manager holds its selection.
    bool hasCompositor();

    /// The desktop's own service whose program is `name` ("openbox", "tint2", "avahi-daemon"), for
    /// a test that ends it by its id; throws when the desktop has none.
    Process& service(std::string_view name);
    /// Starts that service again as it was started first, for a test that ended it.
    Process& restart(std::string_view name);

    /// With a login manager: how often the desktop's session was asked to lock, and the screen
    /// locker's report that it is locked or not. Both throw when the login manager fails them.
    int lockRequests();
    void setLocked(bool locked);

  private:
    struct X;
    void start();
    void startSystemBus();
    void startLogin();
    /// A method of the login manager's desktop session, called with `arguments`; its answer.
    std::string callSession(const std::string& method, const Argv& arguments = {});
    Process& startService(const Argv& argv, std::optional<int> passed = std::nullopt, bool here = false);
    /// `argv` behind the desktop's `enter` prefix.
    Argv entered(const Argv& argv) const;
    std::filesystem::path nextLog(const std::string& name);
    std::optional<WindowId> selectionOwner(const std::string& selection);
    /// Polls `done` until it holds or `timeout` passed; throws naming `what` when the service ended.
    void waitUntil(const std::string& what, Process* service, Duration timeout,
                   const std::function<bool()>& done);
    void saveForFailure();
    void stopAll();

    DesktopOptions options_;
    std::filesystem::path folder_;
    int display_ = -1;
    int logs_ = 0;
    int width_ = 0, height_ = 0;
    std::string sessionBus_;
    Duration startupTime_{};
    bool holdsSystemBus_ = false;
    std::vector<std::filesystem::path> mounts_;
    Process* xorg_ = nullptr;
    Process* avahi_ = nullptr;
    Process* login_ = nullptr;
    std::unique_ptr<X> x_;
    /// Everything started here, in order: the desktop's services first, then the test's programs.
    std::vector<std::unique_ptr<Process>> processes_;
    /// How each service was started, by its program's name.
    std::map<std::string, std::pair<Argv, bool>, std::less<>> services_;
};

}  // namespace mirl::desktop
