#pragma once
// The "Away from Home" window's content: a picker of two pages, "Reach This Mac" (the tunnel on both
// sides) and "Keep It Available" (awake, unlocked, back after a restart or a power cut), each a list of
// steps that show a check mark once the computer is seen to have done them. While it lives it asks
// for a new availability check and refreshes the model once a second, so changes made in other
// programs appear as the user makes them.
//
// Threads: the main thread; the timer runs on the main queue.

#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

#include "MirlbeamHost/shell/AwaySteps.h"
#include "MirlbeamHost/shell/WindowServices.h"

namespace mirl {

class AwayStepRow;
class SegmentedPicker;

class AwaySetupView final : public QWidget {
  public:
    static constexpr int width = 500;
    static constexpr auto tickInterval = std::chrono::seconds(1);

    enum class Part { reach, keep };

    explicit AwaySetupView(WindowServices services, QWidget* parent = nullptr);

    Part part() const { return part_; }
    void setPart(Part part);
    SegmentedPicker* picker() const { return picker_; }
    const std::vector<AwayStepRow*>& reachRows() const { return reach_; }
    const std::vector<AwayStepRow*>& keepRows() const { return keep_; }

    /// The timer's work: a new check, then the model read again.
    void tick();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* makePage(const QString& title, const QString& subtitle, std::vector<AwayStepRow*>& rows,
                      std::size_t count, QWidget* picture);
    void press(const AwayStep& step);
    void sync();

    WindowServices s_;
    Part part_ = Part::reach;
    SegmentedPicker* picker_ = nullptr;
    QWidget* reachPage_ = nullptr;
    QWidget* keepPage_ = nullptr;
    std::vector<AwayStepRow*> reach_;
    std::vector<AwayStepRow*> keep_;
    PanelModel::Observation observation_;
    RepeatingTimer timer_;
};

}  // namespace mirl
