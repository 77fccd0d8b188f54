#pragma once
// The page of a tab being shown: the remote window view, wired to the session, with the banner of
// the session's problem line over it. Until the tab's stream has a picture, the view shows the tab's
// last one, when the tab has been shown before.
//
// Threads: the main thread, the session's main queue. The view's input goes out through the session,
// which drops it while there is no connection.

#include <QImage>
#include <QWidget>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/base/Queue.h"
#include "platform/KeyNames.h"

namespace mirl {

class Banner;
class RemoteMirlView;

class StreamingPage final : public QWidget {
  public:
    StreamingPage(Session& session, Queue& main, platform::KeyNames& keyNames, QWidget* parent = nullptr);
    ~StreamingPage() override;
    StreamingPage(const StreamingPage&) = delete;
    StreamingPage& operator=(const StreamingPage&) = delete;

    RemoteMirlView* view() const { return view_; }
    /// Nothing while the session has no problem line.
    Banner* banner() const { return banner_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void changed(Session::Property property);
    void showProblem();
    /// What the view shows under `area` (in this page's coordinates), for the banner to frost.
    QImage pictureUnder(const QRect& area) const;
    void showStandIn();
    void followCursor();

    Session& session_;
    RemoteMirlView* view_ = nullptr;
    Banner* banner_ = nullptr;
    int observer_ = -1;
};

}  // namespace mirl
