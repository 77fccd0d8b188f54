#pragma once
// One tab of the strip: the app's icon and name on a capsule, filled while the tab is the active one,
// and a close mark while the tab is active or the pointer is over it. A click (or Space or Return
// when it has the focus) selects the tab; the close mark closes it. The help text is the tab's title.
//
// Threads: the main thread only. The strip updates the button from the session; the button only
// calls the session's `select` and `close`, each once the click is over.

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

#include "MirlbeamHost/viewer/Session.h"
#include "MirlbeamHost/widgets/ElidedLabel.h"

namespace mirl {

class TabButton final : public QAbstractButton {
  public:
    static constexpr int iconSide = 16;  ///< Points.
    static constexpr int spacing = 6;
    static constexpr int insetX = 10;
    static constexpr int insetY = 5;
    /// How far a long app name shrinks before the strip scrolls, and how long it may grow, in points.
    static constexpr int narrowestName = 48;
    static constexpr int widestName = 180;

    TabButton(Session& session, const MirlTab& tab, QWidget* parent = nullptr);

    TabID tab() const { return tab_; }
    /// Shows the tab as the session now holds it.
    void setTab(const MirlTab& tab, bool isActive);
    bool isActive() const { return isActive_; }
    bool showsClose() const { return !close_->isHidden(); }
    QToolButton* closeButton() const { return close_; }
    QString name() const { return name_->text(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override;

  private:
    void showState();
    void paintIcons();

    Session& session_;
    TabID tab_;
    QLabel* icon_;
    ElidedLabel* name_;
    QToolButton* close_;
    bool isActive_ = false;
    bool isHovering_ = false;
};

}  // namespace mirl
