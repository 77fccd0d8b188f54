#pragma once
// The window server of an X11 desktop: the window manager's client windows and what its hints say
// about them, and the changes it is asked for through those hints.
//
// Threads: any, as `WindowServer.h` says; it keeps no state of its own but the connection.

#include <memory>

#include "platform/AppDirectory.h"
#include "platform/WindowServer.h"
#include "platform/linux/posix/PseudoTerminals.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

struct ClientFacts;

class X11WindowServer final : public WindowServer {
  public:
    /// `apps` finds the desktop entries of windows; it must outlive this.
    X11WindowServer(std::shared_ptr<XcbConnection> connection, AppDirectory& apps);

    double scale() const override;
    std::vector<Rect> screens() override;

    std::expected<std::vector<WindowRecord>, std::string> windows() override;
    std::vector<RunningApp> runningApps() override;
    std::vector<OnScreenWindow> onScreen() override;
    std::vector<WindowID> windowsOf(std::int32_t pid) override;
    bool givesShell(std::int32_t pid) override;

    std::optional<Rect> bounds(WindowID window, std::optional<std::int32_t> pid = {}) override;
    bool exists(WindowID window) override;
    std::optional<std::string> title(WindowID window) override;
    bool isOnScreen(WindowID window) override;
    bool isMinimised(WindowID window) override;
    bool isFullScreen(WindowID window) override;
    bool isMaximised(WindowID window) override;
    bool canResize(WindowID window) override;

    std::optional<std::vector<std::uint8_t>> iconPNG(std::int32_t pid, int side) override;

    void unminimise(WindowID window) override;
    void activate(WindowID window) override;
    void move(WindowID window, Point origin) override;
    void resize(WindowID window, Size size) override;

    void unmaximise(WindowID window) override;
    bool wasUnmaximised(WindowID window) override;
    void remaximise(WindowID window) override;

  private:
    /// The facts of a window the window manager manages; nothing for any other.
    std::optional<ClientFacts> client(WindowID window);
    bool maximised(const ClientFacts& facts) const;
    void setMaximised(WindowID window, bool on);

    std::shared_ptr<XcbConnection> x_;
    AppDirectory& apps_;
    ShellProbe shells_;
};

}  // namespace mirl::platform::x11
