#pragma once
// The page of a connected host while no tab is open, or while the next one is chosen: "Choose a
// window on" the host, and a list of every window of the host and, while there are any, of its
// running apps without a window. A row opens its window or app as a tab (or selects the tab that
// already shows it), from a click, from Return or Space on the row the arrow keys reached, or from the
// row's accessible action. Showing
// the page asks the host for a fresh window list; the list follows the answer when it comes.
//
// Threads: the main thread only. It observes the session from construction to destruction and
// changes it only by opening, once the click or key that asked for it is over, so that the root may
// replace the page in answer.

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

class WindowChooser final : public QWidget {
  public:
    static constexpr int inset = 24;
    static constexpr int spacing = 12;

    explicit WindowChooser(Session& session, QWidget* parent = nullptr);
    ~WindowChooser() override;
    WindowChooser(const WindowChooser&) = delete;
    WindowChooser& operator=(const WindowChooser&) = delete;

    /// Asks the host for a fresh window list; nothing without a connection.
    static void requestWindows(Session& session);

    QLabel* heading() const { return heading_; }
    QListWidget* list() const { return list_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void modelChanged(Session::Property property);
    void showHost();
    void fill();
    void open(const QListWidgetItem* item);

    Session& session_;
    QLabel* heading_;
    QListWidget* list_;
    int observer_ = 0;
};

}  // namespace mirl
