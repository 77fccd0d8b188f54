#pragma once
// A button whose label is any row of widgets, drawn flat: under the pointer a light rounded highlight
// in the text colour shows behind the label, a stronger one while it is pressed, and the accent's ring
// while it has the keyboard's focus. Clicks anywhere in its rectangle press it, gaps and labels
// included; Space, Return and Enter press it from the keyboard.
//
// Threads: the main thread, as every widget.

#include <QAbstractButton>

namespace mirl {

class HoverButton : public QAbstractButton {
  public:
    static constexpr double radius = 6;
    static constexpr double hoverOpacity = 0.08;
    static constexpr double pressOpacity = 0.14;
    /// How far the highlight reaches beyond the label on every side.
    static constexpr int outset = 1;

    explicit HoverButton(QWidget* parent = nullptr);

    /// The highlight's opacity now: pressed, else under the pointer, else none.
    double highlight() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void passClicksThrough();

    bool isOver_ = false;
};

}  // namespace mirl
