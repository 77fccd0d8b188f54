#pragma once
// The whole content of the menu panel, top to bottom: the header with the sharing switch, the
// permission warnings, the "Connected now" card, the connected device's apps, the rows and Quit. It
// follows the model: each change redraws the parts that show it, keeping the keyboard's focus where
// it was, and the view then reports its new size.
//
// Threads: the main thread, as every widget.

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "MirlbeamHost/shell/PanelModel.h"
#include "MirlbeamHost/shell/TabApps.h"

class QLabel;

namespace mirl {

class ConnectedCard;
class PanelRows;
class PermissionWarnings;
class Switch;

class PanelView final : public QWidget {
  public:
    static constexpr int panelWidth = 340;
    static constexpr int padding = 14;
    static constexpr int spacing = 12;
    static constexpr int iconSide = 32;

    /// `onSize` hears the laid-out size after the first layout and after every change of it.
    PanelView(PanelModel& model, TabApps::AppIcon appIcon, std::function<void(QSize)> onSize,
              QWidget* parent = nullptr);

    /// The height the view needs at its fixed width.
    int neededHeight() const;

    Switch* sharingSwitch() const { return switch_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    ConnectedCard* card() const { return card_; }
    TabApps* apps() const { return apps_; }
    PanelRows* rows() const { return rows_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* header();
    QWidget* divider();
    /// Shows the model's state now; also once the current event is done, after changes.
    void refresh();
    void scheduleRefresh();
    /// Puts the focus chain in drawing order and reports a new size.
    void settle();
    void orderFocus();

    PanelModel& model_;
    std::function<void(QSize)> onSize_;
    Switch* switch_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    PermissionWarnings* warnings_ = nullptr;
    ConnectedCard* card_ = nullptr;
    TabApps* apps_ = nullptr;
    PanelRows* rows_ = nullptr;
    bool refreshing_ = false;
    QSize reported_;
    PanelModel::Observation observation_;
};

}  // namespace mirl
