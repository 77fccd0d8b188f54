#pragma once
// The tray icon drawn as a template: its whole shape in one ink that stands out on the tray. A tray
// that tells its icons' colour gets that colour; any other gets a light ink on a dark background and
// a dark one on a light background, read where the tray shows through the icon's empty corners. The
// look is read again every few seconds, so the icon follows a tray that changes its colours or the
// desktop's look; and often at first, until the tray has placed the icon, so that its first ink is
// the right one a moment after it shows.
//
// Threads: the main thread, where the tray icon lives; the timer ticks on the main queue.

#include <QIcon>
#include <QSystemTrayIcon>
#include <optional>

#include "kit/base/Queue.h"
#include "platform/TrayLook.h"

namespace mirl {

class TrayIconLook {
  public:
    /// How often the tray's look is read again.
    static constexpr auto followInterval = std::chrono::seconds(2);
    /// How often it is read while neither the tray's colour nor its background is known yet, and for
    /// how long at most: a tray that tells neither is then read every `followInterval`.
    static constexpr auto placingInterval = std::chrono::milliseconds(100);
    static constexpr auto placingPatience = std::chrono::seconds(5);

    TrayIconLook(QSystemTrayIcon& icon, platform::TrayLook& look, Queue& main);

    /// The ink for a tray that tells `told`, or whose background under the icon is `background`.
    static MirlTheme::Rgb ink(std::optional<MirlTheme::Rgb> told, std::optional<MirlTheme::Rgb> background);
    /// The icon's shape, every pixel of it in `ink`.
    static QIcon drawn(MirlTheme::Rgb ink);

  private:
    void follow();
    /// The tray's background as it shows through the icon, once the tray has placed it.
    std::optional<MirlTheme::Rgb> background();

    QSystemTrayIcon& icon_;
    platform::TrayLook& look_;
    std::optional<MirlTheme::Rgb> shown_;
    Queue& main_;
    TimePoint started_;
    RepeatingTimer timer_;
    /// Runs until the look is known, or `placingPatience` has passed.
    RepeatingTimer placing_;
};

}  // namespace mirl
