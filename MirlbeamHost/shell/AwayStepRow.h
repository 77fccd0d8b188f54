#pragma once
// One step of the "Away from Home" window: its round mark (a green check once done, its number on a
// grey disc before), its title, its text and the button it offers; and the white plate that carries
// the phone step's QR image. A row is made once and shown anew for each state of its step, so that the
// keyboard's focus stays where it is while the window refreshes.
//
// Threads: the main thread, as every widget.

#include <QImage>
#include <QWidget>
#include <functional>

#include "MirlbeamHost/shell/AwaySteps.h"
#include "kit/base/MirlTheme.h"

class QLabel;
class QPushButton;

namespace mirl {

class StepMark final : public QWidget {
  public:
    static constexpr int frameWidth = 26;
    static constexpr int discSide = 24;
    static constexpr int checkSide = 22;
    /// The number's size, in points: fixed, like the disc it sits on, whatever the desktop's font.
    static constexpr int numberSize = 13;

    StepMark(std::function<MirlTheme::Appearance()> appearance, QWidget* parent);
    void set(int number, bool done);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<MirlTheme::Appearance()> appearance_;
    int number_ = 0;
    bool done_ = false;
};

class AwayStepRow final : public QWidget {
  public:
    /// `press` runs when the step's button is pressed, with the step as shown then.
    AwayStepRow(std::function<MirlTheme::Appearance()> appearance, std::function<void(const AwayStep&)> press,
                QWidget* parent);
    void setStep(const AwayStep& step);

    const AwayStep& step() const { return step_; }
    QPushButton* button() const { return button_; }

  private:
    StepMark* mark_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* button_;
    AwayStep step_;
};

/// The QR image on a white rounded plate, its modules drawn without smoothing.
class QrPlate final : public QWidget {
  public:
    static constexpr int side = 92;
    static constexpr int padding = 6;
    QrPlate(QImage image, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
};

}  // namespace mirl
