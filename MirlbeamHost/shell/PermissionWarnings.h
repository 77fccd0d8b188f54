#pragma once
// The panel's two warnings of a missing permission, recording the screen and controlling the input,
// each with the button that asks for it; the panel closes first.
//
// Threads: the main thread, as every widget.

#include <QWidget>
#include <optional>
#include <utility>

#include "MirlbeamHost/shell/PanelModel.h"

namespace mirl {

/// Made anew whenever one of the two permissions changes; hidden while both are there.
class PermissionWarnings final : public QWidget {
  public:
    static constexpr int padding = 10;
    static constexpr int spacing = 10;
    static constexpr double radius = 10;
    static constexpr double opacity = 0.12;

    explicit PermissionWarnings(PanelModel& model, QWidget* parent = nullptr);
    void refresh();

  private:
    PanelModel& model_;
    std::optional<std::pair<bool, bool>> shown_;
};

}  // namespace mirl
