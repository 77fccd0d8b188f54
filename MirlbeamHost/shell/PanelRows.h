#pragma once
// The panel's rows: the viewer's entry, pairing, the paired devices with their Forget buttons, the
// reachability check with its problems and their fix buttons, Away from Home and the settings. The two
// lists open and close under their rows and start closed with each new panel. Most rows close the
// panel before they act; the list rows and the fix buttons leave it open.
//
// Threads: the main thread, as every widget.

#include <QWidget>

#include "MirlbeamHost/shell/PanelModel.h"

namespace mirl {

class PanelRows final : public QWidget {
  public:
    static constexpr int spacing = 2;

    explicit PanelRows(PanelModel& model, QWidget* parent = nullptr);
    /// Made anew from the model.
    void refresh();

    /// Told after a list opened or closed under its row.
    std::function<void()> onToggle;

  private:
    void build();
    void rebuildSoon();
    QWidget* phoneRow(const PairedPhone& phone);
    QWidget* problemRow(const AwayStatus::Problem& problem);
    /// Runs `action` once the panel has closed.
    std::function<void()> closing(std::function<void()> action);

    /// What the rows were made from.
    struct Shown {
        std::vector<PairedPhone> phones;
        std::vector<AwayStatus::Problem> problems;
        bool isChecked = false;
        bool isOnTailscale = false;
        bool showsViewer = false;
        bool operator==(const Shown&) const = default;
    };
    Shown now() const;

    PanelModel& model_;
    std::optional<Shown> shown_;
    QWidget* rows_ = nullptr;
    bool showsPhones_ = false;
    bool showsProblems_ = false;
};

}  // namespace mirl
