#pragma once
// The settings pages of GNOME, Cinnamon, MATE and Xfce, each opened with that desktop's own settings
// program; the running desktop is the first that `XDG_CURRENT_DESKTOP` names. The program is started
// through GLib, which reaps it and hands it no descriptor of ours; it inherits no signal disposition
// of ours either. Other desktops have no pages here.
//
// GLib's headers stay in the source file: they clash with Qt's `signals` macro.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsPages.h"

namespace mirl::platform {

/// The program and its arguments that open `page` on the desktop `currentDesktop` names (a list
/// separated by colons, as in `XDG_CURRENT_DESKTOP`); nothing for a desktop without such a page.
std::optional<std::vector<std::string>> settingsCommand(std::string_view currentDesktop, SettingsPage page);

class DesktopSettingsPages final : public SettingsPages {
  public:
    /// Reads the running desktop from the environment, once.
    DesktopSettingsPages();
    explicit DesktopSettingsPages(std::string currentDesktop) : currentDesktop_(std::move(currentDesktop)) {}

    /// False also when the desktop's program is not installed.
    bool open(SettingsPage page) override;

  private:
    std::string currentDesktop_;
};

}  // namespace mirl::platform
