#pragma once
// The "+" after the tabs: a menu of what could be a new tab. Its "Windows" section lists the host's
// windows that no tab shows, each as "App: Title"; its "Open Apps Without Windows" section the running
// apps without a window that have no tab yet. An empty section is left out. Opening the menu asks the
// host for a fresh window list, and the menu follows the session, also while it is closed, where
// assistive tools find its items under the button and press them.
//
// Threads: the main thread only. The toolbar passes on the session's changes with `modelChanged`.
// Choosing an item opens it through the session once the menu has closed.

#include <QMenu>
#include <QToolButton>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

class AddTabMenu final : public QToolButton {
  public:
    /// The widest an item may be before its title is cut short with "…", in points.
    static constexpr int widestItem = 480;

    explicit AddTabMenu(Session& session, QWidget* parent = nullptr);

    void modelChanged(Session::Property property);
    /// The items the menu would show now, as it shows them; section titles included.
    QMenu* itemsMenu() { return &menu_; }
    /// Fills the menu from the session as it is now.
    void fill();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    /// Keeps the menu wide enough for each of these section titles.
    void fitTitles(const QStringList& titles);

    Session& session_;
    QMenu menu_;
};

}  // namespace mirl
