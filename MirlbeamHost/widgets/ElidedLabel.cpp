#include "MirlbeamHost/widgets/ElidedLabel.h"

#include <QPainter>
#include <algorithm>

namespace mirl {

ElidedLabel::ElidedLabel(int narrowest, int widest, QWidget* parent)
    : QWidget(parent), narrowest_(narrowest), widest_(widest) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setCandidates(std::vector<QString> candidates) {
    if (candidates == candidates_) return;
    candidates_ = std::move(candidates);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    if (candidates_.empty()) return {};
    for (const auto& candidate : candidates_)
        if (fontMetrics().horizontalAdvance(candidate) < width()) return candidate;
    return fontMetrics().elidedText(candidates_.back(), Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    // One pixel more than the advance, so that antialiasing of the last glyph is not elided away.
    int whole = fontMetrics().horizontalAdvance(text()) + 1;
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
