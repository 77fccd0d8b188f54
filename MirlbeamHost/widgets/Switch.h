#pragma once
// An on/off switch: a capsule whose knob slides to the right when on, in the accent colour, as
// people know it from their phones. Qt has none. It takes keyboard focus and shows it, and assistive
// tools see a check box with the accessible name its owner gives it and the action "Toggle".
//
// The state is its owner's. A click, Space or the accessible toggle is one turn of the switch: it
// reaches the owner once, through `onTurned`, with the state asked for, and changes nothing by
// itself. The owner checks what it must (it may ask the person first) and shows the outcome with
// `setChecked`; the knob then slides there. A change the owner refuses leaves the switch where it
// was. Owners listen to `onTurned`, never to `clicked` or `toggled`.
//
// Threads: the main thread, as every widget.

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>
#include <optional>

namespace mirl {

class Switch final : public QAbstractButton {
  public:
    static constexpr int trackWidth = 38;
    static constexpr int trackHeight = 22;
    /// How long the knob takes to slide.
    static constexpr int slideMilliseconds = 120;

    explicit Switch(QWidget* parent = nullptr);

    /// Who is told of each turn, with the state the person asks for.
    void onTurned(std::function<void(bool on)> owner) { owner_ = std::move(owner); }
    /// A turn as the accessible toggle makes it: once the event that asked for it is over, so that the
    /// assistive tool has its answer while the owner asks the person; none while a modal window of
    /// another blocks this one's input.
    void turnLater();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

  private:
    void turned();
    void slideTo(bool on);

    std::function<void(bool on)> owner_;
    /// The state of the person's last turn, until the owner shows it.
    std::optional<bool> asked_;
    /// 0 with the knob on the left, 1 on the right.
    double position_ = 0;
    bool hovered_ = false;
    QVariantAnimation slide_;
};

}  // namespace mirl
