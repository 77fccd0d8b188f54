#pragma once
// An on/off switch: a capsule whose knob slides to the right when on, in the accent colour, as
// people know it from their phones. Qt has none. It is a checkable button: Space toggles it, it
// takes keyboard focus and shows it, `toggled` reports a change, and assistive tools see a check
// box with the accessible name its owner gives it.
//
// Threads: the main thread, as every widget.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace mirl {

class Switch final : public QAbstractButton {
  public:
    static constexpr int trackWidth = 38;
    static constexpr int trackHeight = 22;
    /// How long the knob takes to slide.
    static constexpr int slideMilliseconds = 120;

    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

  private:
    void slideTo(bool on);

    /// 0 with the knob on the left, 1 on the right.
    double position_ = 0;
    bool hovered_ = false;
    QVariantAnimation slide_;
};

}  // namespace mirl
