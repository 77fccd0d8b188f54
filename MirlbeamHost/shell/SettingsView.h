#pragma once
// The settings window's form: open at login, terminals, privacy mode, the invisible display and the
// two permissions, each read from the panel's model. A switch that is flipped calls the model's action
// (or writes its user default) and then refreshes the model, so that it always shows what the model
// holds after that refresh: a change that is declined or fails snaps back. While the form is shown it
// refreshes the model once a second, so changes made elsewhere appear too.
//
// Threads: the main thread; the timer runs on the main queue.

#include <QWidget>
#include <chrono>
#include <functional>

#include "MirlbeamHost/shell/WindowServices.h"

class QLabel;
class QPushButton;

namespace mirl {

class Switch;
namespace form {
class Card;
}

class SettingsView final : public QWidget {
  public:
    static constexpr int width = 440;
    static constexpr auto refreshInterval = std::chrono::seconds(1);

    explicit SettingsView(WindowServices services, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    /// The status of one permission: "Allowed" with its mark, or a button that asks for it.
    struct Permission {
        QWidget* allowed = nullptr;
        QPushButton* allow = nullptr;
    };

    Switch* addSwitch(form::Card* card, const QString& title, const QString& explanation);
    Permission addPermission(form::Card* card, const QString& title, const QString& explanation,
                             const std::function<void()>& action);
    /// A person's flip of a switch: the change, then the refresh that shows what came of it.
    void changed(const std::function<void()>& change);
    /// Shows what the model holds; waits while an alert asks something, which may change it.
    void sync();

    WindowServices s_;
    Switch* login_ = nullptr;
    Switch* terminal_ = nullptr;
    Switch* privacy_ = nullptr;
    Switch* blocksInput_ = nullptr;
    QWidget* blocksInputRow_ = nullptr;
    Permission recording_;
    Permission control_;
    RepeatingTimer timer_;
    PanelModel::Observation observation_;
};

}  // namespace mirl
