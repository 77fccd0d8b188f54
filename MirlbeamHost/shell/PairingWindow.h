#pragma once
// The window that pairs a new device: the pairing secret as a QR image and as a code to type. It
// closes itself after ten minutes; every way it closes tells its owner once.
//
// Threads: the main thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "kit/link/PairingSecret.h"

namespace mirl {

class PairingWindow {
  public:
    static constexpr auto lifetime = std::chrono::seconds(600);
    static constexpr int qrSide = 220;

    PairingWindow();
    ~PairingWindow();

    /// Opens a window for `secret`, closing the open one first (whose callback runs then).
    void show(const PairingSecret& secret, std::function<void()> onClose);
    /// Closes the open window, if any.
    void close();
    bool isShown() const { return window_ != nullptr; }
    QWidget* window() const { return window_; }

  private:
    void closed();

    QPointer<QWidget> window_;
    std::function<void()> onClose_;
    QTimer expiry_;
};

}  // namespace mirl
