#pragma once
// The row of tab buttons: one for each tab of the session that is not a terminal, in the session's
// order, four points apart. A long row first shrinks its names, down to a few letters each, and then
// scrolls sideways: with the wheel, and by itself to show the active tab and the one the keyboard
// reaches. It shows no scroll bar; an edge beyond which more tabs lie fades out instead.
//
// Threads: the main thread only. The toolbar calls `refresh` when the tabs, the active tab or the
// icons change. Buttons of tabs that are gone are deleted later, since one of them may be the button
// whose click closed its tab.

#include <QHBoxLayout>
#include <QScrollArea>
#include <vector>

#include "MirlbeamHost/viewer/Session.h"
#include "MirlbeamHost/viewer/TabButton.h"

namespace mirl {

class TabStrip final : public QScrollArea {
  public:
    static constexpr int spacing = 4;

    explicit TabStrip(Session& session, QWidget* parent = nullptr);

    void refresh();
    const std::vector<TabButton*>& buttons() const { return buttons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Fades;

    Session& session_;
    QWidget* row_;
    Fades* fades_;
    QHBoxLayout* layout_;
    std::vector<TabButton*> buttons_;
};

}  // namespace mirl
