#include "MirlbeamHost/viewer/ViewerLook.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl::look {
namespace {

/// How much of the text colour the faint fill of cards and rows takes.
constexpr float quaternaryAlpha = 0.07F;
/// The extra height of a large button, in points.
constexpr int largeButtonHeight = 32;
/// Symbols are drawn a little taller than the text's point size, as glyphs are.
constexpr double symbolPerPoint = 1.35;

/// Calls its function again whenever the application's palette changes under its widget.
class LookWatch final : public QObject {
  public:
    LookWatch(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
        apply_();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Widgets hear of the application's new palette in one of these, depending on whether they
        // set a palette of their own.
        const bool lookChanged =
            event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
        if (lookChanged && !applying_) {
            applying_ = true;
            apply_();
            applying_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> apply_;
    bool applying_ = false;
};

QColor qcolour(MirlTheme::Rgb rgb) {
    return {rgb.r, rgb.g, rgb.b};
}

}  // namespace

MirlTheme::Appearance appearance() {
    // The window background says it: the program's dark look is drawn on a dark window.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? MirlTheme::Appearance::dark
                                                                             : MirlTheme::Appearance::light;
}

QColor colour(const MirlTheme::Colour& c) {
    return qcolour(c.in(appearance()));
}

void follow(QWidget* widget, std::function<void()> apply) {
    new LookWatch(widget, std::move(apply));
}

void tintText(QWidget* widget, const MirlTheme::Colour& c) {
    follow(widget, [widget, c] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour(c));
        palette.setColor(QPalette::Text, colour(c));
        widget->setPalette(palette);
    });
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setAccessibleName(text);
    made->setAutoDefault(false);
    return made;
}

void makeProminent(QPushButton* button, bool large) {
    follow(button, [button] {
        QPalette palette = button->palette();
        const QPalette app = QApplication::palette();
        palette.setColor(QPalette::Button, app.color(QPalette::Highlight));
        palette.setColor(QPalette::ButtonText, app.color(QPalette::HighlightedText));
        palette.setColor(QPalette::Disabled, QPalette::Button,
                         app.color(QPalette::Disabled, QPalette::Button));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                         app.color(QPalette::Disabled, QPalette::ButtonText));
        button->setPalette(palette);
    });
    if (large) button->setMinimumHeight(largeButtonHeight);
}

int symbolSide(const QWidget* widget, double pointDelta) {
    double points = widget->font().pointSizeF() + pointDelta;
    return static_cast<int>(std::lround(points * symbolPerPoint));
}

QLabel* symbol(std::string_view name, int side, QWidget* parent, int frameWidth) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    if (frameWidth > 0) label->setFixedWidth(frameWidth);
    follow(label, [label, name = std::string(name), side] {
        label->setPixmap(symbolPixmap(name, side, QApplication::palette().color(QPalette::WindowText),
                                      label->devicePixelRatioF()));
    });
    return label;
}

RoundedFill::RoundedFill(double radius, Fill fill, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

QColor RoundedFill::quaternary(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(quaternaryAlpha);
    return c;
}

void paintRounded(QWidget* widget, double radius, const QColor& fill) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(path, fill);
}

void RoundedFill::paintEvent(QPaintEvent*) {
    paintRounded(this, radius_, fill_(palette()));
}

}  // namespace mirl::look
