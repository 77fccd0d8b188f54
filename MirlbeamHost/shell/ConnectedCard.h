#pragma once
// The panel's "Connected now" card: with a device connected, a dot for the link's quality, the
// device's name, what it does with its round trip and frame rate, and "Disconnect"; without one, a
// hollow ring and the server's status line. Shown again in place while the same device stays, so
// that the button under the pointer or the keyboard's focus survives the panel's refreshes.
//
// Threads: the main thread, as every widget.

#include <QWidget>

#include "MirlbeamHost/shell/PanelModel.h"

class QLabel;
class QPushButton;

namespace mirl {

class ElidedLabel;

namespace panel {

/// The caption above a part of the panel: small, upper-case, spaced, in the secondary colour.
QLabel* sectionHeader(const QString& text, QWidget* parent);

}  // namespace panel

class ConnectedCard final : public QWidget {
  public:
    static constexpr int spacing = 6;
    static constexpr int bodySpacing = 10;
    static constexpr int bodyPadding = 10;
    static constexpr double bodyRadius = 10;
    static constexpr double bodyOpacity = 0.06;
    static constexpr int dotSide = 8;
    static constexpr const char* disconnectText = "Disconnect";

    ConnectedCard(PanelModel& model, QWidget* parent = nullptr);
    /// Shows the model's device or status line.
    void refresh();

    /// Nothing while no device is connected.
    QPushButton* disconnectButton() const { return disconnect_; }
    ElidedLabel* deviceLabel() const { return device_; }
    ElidedLabel* detailLine() const { return detail_; }
    QLabel* statusLabel() const { return status_; }

  private:
    void build(bool connected);

    PanelModel& model_;
    QWidget* body_ = nullptr;
    std::optional<bool> connected_;
    class Dot* dot_ = nullptr;
    ElidedLabel* device_ = nullptr;
    ElidedLabel* detail_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace mirl
