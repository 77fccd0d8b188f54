/*
 * Draws one setup step as a mark beside a title, an explanation and an optional button, and also
 * the white plate that carries a scannable code. A row holds a copy of the step it shows: setStep
 * compares against it, spreads a changed step over the mark, the labels and the button, and a
 * click hands that step to the callback given at construction. The widgets decide nothing about
 * what a press does.
 */
#include "MirlbeamHost/shell/AwayStepRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/FormParts.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

constexpr const char* doneSymbol = "check-circle-fill";
constexpr int rowSpacing = 12;
constexpr int textSpacing = 4;
constexpr double plateRadius = 8;

// Picks the colour's variant for the given look, in the form the painter takes.
QColor colour(const MirlTheme::Colour& c, MirlTheme::Appearance appearance) {
    auto rgb = c.in(appearance);
    return {rgb.r, rgb.g, rgb.b};
}

}  // namespace

StepMark::StepMark(std::function<MirlTheme::Appearance()> appearance, QWidget* parent)
    : QWidget(parent), appearance_(std::move(appearance)) {
    setFixedSize(frameWidth, discSide);
}

// The number is kept even when done, so the mark can return to it if the step is undone later. The
// accessible name carries the state, since the mark is painted and has no text of its own.
void StepMark::set(int number, bool done) {
    number_ = number;
    done_ = done;
    setAccessibleName(done ? QString("Done") : QString::number(number));
    update();
}

void StepMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The look is asked for at every paint, so after a change of look a repaint is enough and no
    // colour is stored.
    const auto appearance = appearance_();
    QRectF frame(0, 0, discSide, discSide);
    frame.moveCenter(QRectF(rect()).center());
    if (done_) {
        QPixmap check =
            symbolPixmap(doneSymbol, checkSide, colour(MirlTheme::success, appearance), devicePixelRatioF());
        QRectF at(0, 0, checkSide, checkSide);
        at.moveCenter(frame.center());
        painter.drawPixmap(at.topLeft(), check);
        // A finished step shows the check alone, without the disc or the number.
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(MirlTheme::fill, appearance));
    painter.drawEllipse(frame);
    QFont font = painter.font();
    // A size in pixels keeps the number in proportion to the disc, whose side is in pixels too,
    // whatever the application's font size is.
    font.setPixelSize(numberSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour(MirlTheme::primary, appearance));
    painter.drawText(frame, Qt::AlignCenter, QString::number(number_));
}

AwayStepRow::AwayStepRow(std::function<MirlTheme::Appearance()> appearance,
                         std::function<void(const AwayStep&)> press, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    mark_ = new StepMark(std::move(appearance), this);
    row->addWidget(mark_, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(textSpacing);
    title_ = plainLabel({}, this, {.bold = true});
    text_ = plainLabel({}, this, {.secondary = true});
    button_ = form::button({}, {}, this);
    words->addWidget(title_);
    words->addWidget(text_);
    words->addWidget(button_, 0, Qt::AlignLeft);
    row->addLayout(words, 1);
    // The callback gets the whole step rather than just the button's kind, because some presses
    // also need the problem the step carries.
    connect(button_, &QPushButton::clicked, this, [this, press = std::move(press)] {
        const AwayStep shown = step_;  // The press may refresh the model, and this row with it.
        press(shown);
    });
}

void AwayStepRow::setStep(const AwayStep& step) {
    // The setup view calls this for every row at each model change, so an equal step leaves the
    // labels, the button and the painted mark alone.
    if (step == step_) return;
    step_ = step;
    mark_->set(step.number, step.done);
    title_->setText(QString::fromStdString(step.title));
    title_->setAccessibleName(title_->text());
    text_->setText(QString::fromStdString(step.text));
    text_->setAccessibleName(text_->text());
    const auto words = QString::fromStdString(buttonTitle(step.button));
    button_->setText(words);
    button_->setAccessibleName(words);
    // A step without an action hides its button, and the layout then gives the space back.
    button_->setVisible(step.button != AwayStep::Button::none);
}

QrPlate::QrPlate(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    // The padding on all four sides leaves a white margin round the code, which scanners need to
    // find its edges.
    setFixedSize(side + 2 * padding, side + 2 * padding);
    setAccessibleName("Code that opens Tailscale in the App Store");
}

void QrPlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Plain white in both looks, not a theme colour, so the code keeps its light background when
    // the window is dark.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), plateRadius, plateRadius);
    // Crisp modules: each image pixel becomes a block of screen pixels, never a blur.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(padding, padding, side, side), image_);
}

}  // namespace mirl
