#pragma once
// The menu panel: a borderless rounded window that opens from the tray icon on a press, like a menu,
// and holds the panel's view on the shared model. It opens centred on the icon and kept 8 points
// from the screen's sides, below a tray at the top and above one at the bottom; at the pointer when
// the tray tells no place. It never runs off the screen: content taller than the screen scrolls.
// While open it reads the model again every second; Esc, a click elsewhere, a second press on the
// icon and the model's `close` action close it. Each opening makes the window and view anew.
//
// With a compositor the window has soft, see-through corners; without one its corners are cut out.
//
// Threads: the main thread only.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "MirlbeamHost/shell/PanelModel.h"
#include "MirlbeamHost/shell/TabApps.h"

class QScrollArea;

namespace mirl {

class PanelView;

class MenuPanel {
  public:
    static constexpr int margin = 8;
    static constexpr int gap = 6;
    static constexpr double radius = 16;
    /// A press this soon after a closing is the one that closed it.
    static constexpr auto reopenGuard = std::chrono::milliseconds(250);
    static constexpr auto refreshInterval = std::chrono::seconds(1);

    struct Services {
        /// Brings the server's lists and the availability check up to date before an opening.
        std::function<void()> beforeOpening = [] {};
        TabApps::AppIcon appIcon = [](const std::string&, int) { return QPixmap(); };
        /// Whether a compositing manager runs now.
        std::function<bool()> hasCompositor = [] { return false; };
    };

    /// Fills the model's `close` action.
    MenuPanel(PanelModel& model, Services services);
    ~MenuPanel();
    MenuPanel(const MenuPanel&) = delete;
    MenuPanel& operator=(const MenuPanel&) = delete;

    /// A press on the tray icon, whose rectangle on the screen is `anchor`, or nothing when the tray
    /// does not say: opens the panel there, or closes it.
    void toggle(std::optional<QRect> anchor);
    /// Opens the panel when it is closed; otherwise brings it forward.
    void open(std::optional<QRect> anchor);
    void close();

    bool isOpen() const { return window_ != nullptr; }
    QWidget* window() const { return window_; }
    PanelView* view() const { return view_; }

    /// Where a panel of `size` goes for an icon at `anchor` on a screen whose free area is `available`.
    /// Opens upwards when the icon lies in the lower half of the screen.
    static QRect placement(QRect anchor, QRect available, QSize size);

  private:
    void sizeChanged(QSize size);

    PanelModel& model_;
    Services services_;
    QPointer<QWidget> window_;
    /// The window last closed, until the event loop deletes it.
    QPointer<QWidget> closing_;
    PanelView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QRect anchor_;
    QRect available_;
    QTimer timer_;
    std::chrono::steady_clock::time_point closedAt_{};
    bool everClosed_ = false;
};

}  // namespace mirl
