#pragma once
// The viewer window's toolbar while a host is connected: on the left a button that disconnects, in
// the middle the tab strip and the menu that adds a tab, on the right the button that shows or hides
// the shared app's sidebar (while the app has one) and the privacy switch (while the host is a paired
// one). The buttons show symbols; their names are for assistive tools and their help texts say what
// they do.
//
// Threads: the main thread only. It observes the session from construction to destruction and
// changes it only through its operations, each once the click that asked for it is over, so that the
// root may replace the toolbar in answer.

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "MirlbeamHost/viewer/AddTabMenu.h"
#include "MirlbeamHost/viewer/Session.h"
#include "MirlbeamHost/viewer/TabStrip.h"
#include "MirlbeamHost/widgets/Switch.h"

namespace mirl {

class TabsToolbar final : public QWidget {
  public:
    static constexpr int symbolSide = 16;  ///< Points.

    explicit TabsToolbar(Session& session, QWidget* parent = nullptr);
    ~TabsToolbar() override;
    TabsToolbar(const TabsToolbar&) = delete;
    TabsToolbar& operator=(const TabsToolbar&) = delete;

    /// Saves the tabs, forgets the host as the one to come back to, and disconnects.
    void disconnect();
    /// Asks the host to show or hide the shared app's sidebar; nothing without a connection.
    void toggleSidebar();

    QToolButton* disconnectButton() const { return disconnect_; }
    TabStrip* strip() const { return strip_; }
    AddTabMenu* addTabMenu() const { return addTab_; }
    QToolButton* sidebarButton() const { return sidebar_; }
    QWidget* privacyGroup() const { return privacy_; }
    Switch* privacySwitch() const { return privacySwitch_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void modelChanged(Session::Property property);
    void showHost();
    void showPrivacy();
    void paintSymbols();

    Session& session_;
    QToolButton* disconnect_;
    TabStrip* strip_;
    AddTabMenu* addTab_;
    QToolButton* sidebar_;
    QWidget* privacy_;
    QLabel* privacySymbol_;
    Switch* privacySwitch_;
    int observer_ = 0;
};

}  // namespace mirl
