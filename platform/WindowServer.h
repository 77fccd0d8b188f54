#pragma once
// The desktop's windows as the window server knows them: which exist, whose they are, where they are,
// and the few changes the host makes to them (bring back, move, resize, maximise).
//
// Coordinates are global points: the origin at the top-left corner of the desktop, y growing
// downwards, and one point is `scale()` pixels. A window's frame is its client area, without the
// window manager's frame and without the shadows of client-side decorations.
//
// Threads: any. Each call takes a fresh look at the server (a few round trips, well under a
// millisecond on a local display) and blocks only for that. A window can vanish between any two
// calls: that is an absent answer or a change that does nothing, never an error of the process.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"

namespace mirl::platform {

/// A top-level client window's id on the window server.
using WindowID = std::uint32_t;

/// The app a window belongs to.
struct WindowOwner {
    /// The app's identifier: its desktop entry's id without ".desktop", else the class of its
    /// `WM_CLASS`; empty when it has neither.
    std::string appID{};
    /// The desktop entry's name, else the `WM_CLASS` class; empty when it has neither.
    std::string appName{};
    std::int32_t pid = 0;
    /// The class half of the window's `WM_CLASS`; empty when it has none.
    std::string windowClass{};
    /// The process holds a terminal (a terminal emulator, or an app with a terminal inside it), or
    /// cannot be looked into: typing into its windows can reach a shell.
    bool givesShell = false;
};

/// One top-level window as the window server lists it.
struct WindowRecord {
    WindowID id = 0;
    Rect frame{};
    /// Valid UTF-8; nothing when the window has no title at all.
    std::optional<std::string> title{};
    /// 0 for ordinary windows and dialogs; other values for desktops, docks, splash screens, menus,
    /// tooltips and notifications.
    int layer = 0;
    /// Mapped, not minimised and on the current workspace.
    bool isOnScreen = false;
    bool isMinimised = false;
    /// Nothing when its process cannot be told.
    std::optional<WindowOwner> owner{};
};

/// A window on screen, as the picture of the desktop shows them.
struct OnScreenWindow {
    WindowID number = 0;
    std::optional<std::int32_t> pid{};
    std::optional<Rect> bounds{};
    /// False for a window whose input region is empty: clicks pass through it to what lies below.
    bool takesInput = true;
};

/// A running app: a process that owns at least one top-level window other than the desktop.
struct RunningApp {
    enum class Policy : std::uint8_t {
        regular,     ///< Has a desktop entry that menus show.
        accessory,   ///< Has windows but no such entry.
        prohibited,  ///< Never offered: a helper of the desktop, all of whose windows are panels or docks.
    };
    std::optional<std::string> appID{};
    /// The desktop entry's file.
    std::optional<std::filesystem::path> location{};
    std::int32_t pid = 0;
    Policy policy = Policy::accessory;
    std::optional<std::string> name{};
    /// X11 has no hidden apps; kept for the catalogue's rules.
    bool isHidden = false;
    /// As `WindowOwner::givesShell`.
    bool givesShell = false;
};

class WindowServer {
  public:
    virtual ~WindowServer() = default;

    /// Pixels per point: the desktop's scale (`Xft.dpi` / 96; 1 when unset).
    virtual double scale() const = 0;
    /// The bounds of each screen; the first is the main one. Never empty while the server answers.
    virtual std::vector<Rect> screens() = 0;

    /// Every top-level client window, on screen or not, desktop windows left out, bottom to top. Fails
    /// with a sentence when the server cannot be read (no X11 session, an extension missing).
    virtual std::expected<std::vector<WindowRecord>, std::string> windows() = 0;
    /// The processes that own top-level windows, each once, in the order of their first window.
    virtual std::vector<RunningApp> runningApps() = 0;
    /// Every mapped window, menus and other override-redirect windows included, front to back.
    virtual std::vector<OnScreenWindow> onScreen() = 0;
    /// The top-level client windows of a process, bottom to top.
    virtual std::vector<WindowID> windowsOf(std::int32_t pid) = 0;
    /// As `WindowOwner::givesShell` for the app of this process, looked at now: an app may open a
    /// terminal inside itself long after it was listed.
    virtual bool givesShell(std::int32_t pid) = 0;

    /// The window's frame now; nothing when it is gone or, with a pid, belongs to another process.
    virtual std::optional<Rect> bounds(WindowID window, std::optional<std::int32_t> pid = {}) = 0;
    /// Whether the window is there at all: one question of the window server, where its bounds take
    /// several. Every key asks it.
    virtual bool exists(WindowID window) = 0;
    virtual std::optional<std::string> title(WindowID window) = 0;
    virtual bool isOnScreen(WindowID window) = 0;
    virtual bool isMinimised(WindowID window) = 0;
    virtual bool isFullScreen(WindowID window) = 0;
    virtual bool isMaximised(WindowID window) = 0;
    /// False when the window's size hints fix its size, or it is gone.
    virtual bool canResize(WindowID window) = 0;

    /// The largest icon that a window of the process shows (`_NET_WM_ICON`), scaled to `side` x `side`
    /// pixels, RGBA, as a PNG file; nothing when none of its windows has one.
    virtual std::optional<std::vector<std::uint8_t>> iconPNG(std::int32_t pid, int side) = 0;

    /// Un-minimises the window and brings it to the current workspace. Returns at once; the window
    /// manager follows in its own time.
    virtual void unminimise(WindowID window) = 0;
    /// Brings the window to the front of the current workspace and gives it the keyboard focus,
    /// un-minimising it. Returns at once; the window manager follows in its own time.
    virtual void activate(WindowID window) = 0;
    /// Asks the window manager to put the frame's top-left corner at `origin`. Returns at once.
    virtual void move(WindowID window, Point origin) = 0;
    /// Asks the window manager for this frame size; the app may answer with another. Returns at once.
    virtual void resize(WindowID window, Size size) = 0;

    /// Un-maximises the window and remembers, on the window itself, that it was maximised, so that a
    /// later run still knows it.
    virtual void unmaximise(WindowID window) = 0;
    /// True when `unmaximise` marked the window and it has not been maximised again since.
    virtual bool wasUnmaximised(WindowID window) = 0;
    /// Maximises a window that `unmaximise` marked, and clears the mark.
    virtual void remaximise(WindowID window) = 0;
};

}  // namespace mirl::platform
