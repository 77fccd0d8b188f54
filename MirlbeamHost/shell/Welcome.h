#pragma once
// The first-run window of a computer that may also open other hosts: how will it be used, to share
// its own apps, to open others, or both. It comes back at every launch until it is answered with
// Continue; the answer is kept in two settings, "welcomed" and "welcomePending".
//
// Threads: the main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/Defaults.h"

namespace mirl {

class Welcome {
  public:
    /// What Continue does with each choice: start sharing (pairing), open the viewer.
    struct Actions {
        std::function<void()> share;
        std::function<void()> open;
    };

    explicit Welcome(platform::Defaults& defaults) : defaults_(defaults) {}
    ~Welcome();
    Welcome(const Welcome&) = delete;
    Welcome& operator=(const Welcome&) = delete;

    /// True when no first-run window is due; notes when one is. A computer that was already in use
    /// (it has a paired device, or sharing was switched on or off at some time) is never asked.
    bool alreadyWelcomed(bool hasPhones);
    /// Shows the window; `actions` replace the earlier ones.
    void show(Actions actions);
    /// Continue: records the answer, closes the window, and shares and opens as chosen, in that order.
    void finish(bool share, bool open);

    QWidget* window() const { return window_; }

  private:
    platform::Defaults& defaults_;
    QPointer<QWidget> window_;
    Actions actions_;
};

}  // namespace mirl
