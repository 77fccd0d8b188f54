#include "MirlbeamHost/widgets/ElidedLabel.h"

#include <QPainter>
#include <algorithm>

namespace mirl {

ElidedLabel::ElidedLabel(int narrowest, int widest, QWidget* parent)
    : QWidget(parent), narrowest_(narrowest), widest_(widest) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    // One pixel more than the advance, so that antialiasing of the last glyph is not elided away.
    int whole = fontMetrics().horizontalAdvance(text_) + 1;
    return {std::min(whole, widest_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(sizeHint().width(), narrowest_), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace mirl
