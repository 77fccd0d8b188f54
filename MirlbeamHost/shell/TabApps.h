#pragma once
// The panel's "Apps with their own tab": a row for each app the connected device keeps a tab of, which
// closes that tab when clicked (the terminals' row only shows), and a menu that gives one more app
// its tab. Made anew whenever the lists change.
//
// Threads: the main thread, as every widget.

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "MirlbeamHost/shell/PanelModel.h"

class QMenu;

namespace mirl {

class HoverButton;

class TabApps final : public QWidget {
  public:
    static constexpr int rowHeight = 30;
    static constexpr int rowSpacing = 10;
    static constexpr int iconSide = 20;
    static constexpr double blankIconRadius = 5;
    static constexpr int checkSide = 12;
    /// Menu items are cut to this width, so that a long name cannot widen the menu past the screen.
    static constexpr int widestItem = 300;

    /// An installed app's icon for `bundleID`, `pixels` wide; a null pixmap when it has none.
    using AppIcon = std::function<QPixmap(const std::string& bundleID, int pixels)>;

    TabApps(PanelModel& model, AppIcon appIcon, QWidget* parent = nullptr);
    /// Follows the model's device: made anew when its lists changed.
    void refresh();

    /// The menu of the apps without a tab; nothing when there are none.
    QMenu* chooseMenu() const { return menu_; }
    HoverButton* chooseButton() const { return choose_; }

  private:
    void build(const HostServer::Activity& activity);
    QWidget* tabRow(const AppInfo& app, const std::string& device);

    PanelModel& model_;
    AppIcon appIcon_;
    std::optional<HostServer::Activity> shown_;
    QWidget* rows_ = nullptr;
    HoverButton* choose_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace mirl
