#pragma once
// The viewer window's content: the page the session's phase calls for (connecting, pairing, the
// hosts, the host's windows, a tab), the window's title, and the tab toolbar while a host is
// connected. It keeps nothing of its own: all it shows comes from the session.
//
// A page is made afresh each time its phase begins, so that its fields start empty. The switch
// happens on the next turn of the event loop, never inside the session's announcement: the page that
// asked for the change (a button's handler, say) is still running then.
//
// Threads: the main thread, the session's main queue.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/base/Queue.h"
#include "platform/KeyNames.h"
#include "platform/PaintFence.h"

namespace mirl {

class ViewerRoot final : public QWidget {
  public:
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 360;
    static constexpr const char* defaultTitle = "Mirlbeam";

    /// `ownHostID`: this computer's own host id, which the lists leave out.
    ViewerRoot(Session& session, Queue& main, platform::KeyNames& keyNames,
               std::optional<std::string> ownHostID, QWidget* parent = nullptr);
    ~ViewerRoot() override;
    ViewerRoot(const ViewerRoot&) = delete;
    ViewerRoot& operator=(const ViewerRoot&) = delete;

    /// The window title the session calls for now.
    static QString titleFor(const SessionModel& model);

    QWidget* page() const { return page_; }
    /// For the remote view of this and every later streaming page: see `RemoteMirlView`.
    void setPaintFence(platform::PaintFence* fence);
    /// Nothing while no host is connected.
    QWidget* toolbar() const { return toolbar_; }

  private:
    void changed(Session::Property property);
    void scheduleUpdate();
    void update();
    QWidget* makePage();

    Session& session_;
    Queue& main_;
    platform::KeyNames& keyNames_;
    std::optional<std::string> ownHostID_;
    platform::PaintFence* paintFence_ = nullptr;
    QWidget* toolbarSlot_ = nullptr;
    QPointer<QWidget> toolbar_;
    QPointer<QWidget> page_;
    /// Counts the phases begun, so that a page is made again even when its phase came back before
    /// the update ran.
    std::uint64_t phaseTurn_ = 0;
    std::uint64_t shownTurn_ = ~std::uint64_t{0};
    bool updateScheduled_ = false;
    int observer_ = -1;
    Lifetime lifetime_;
};

}  // namespace mirl
