#pragma once
// The window that pairs a new device: the pairing secret as a QR image and as a code to type. It
// closes itself after ten minutes; every way it closes tells its owner once.
//
// Threads: the main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "kit/base/Queue.h"
#include "kit/link/PairingSecret.h"

namespace mirl {

class PairingWindow {
  public:
    static constexpr Duration lifetime = std::chrono::seconds(600);
    static constexpr int qrSide = 220;

    /// `main` is the main thread's queue; its clock times the window's life.
    explicit PairingWindow(Queue& main);
    ~PairingWindow();

    /// Opens a window for `secret`, closing the open one first (whose callback runs then).
    void show(const PairingSecret& secret, std::function<void()> onClose);
    /// Closes the open window, if any.
    void close();
    bool isShown() const { return window_ != nullptr; }
    QWidget* window() const { return window_; }

  private:
    void closed();

    Queue& main_;
    QPointer<QWidget> window_;
    std::function<void()> onClose_;
    /// Counts the windows shown, so that the expiry of a window already closed does nothing.
    std::uint64_t showing_ = 0;
    Lifetime lifetime_;
};

}  // namespace mirl
