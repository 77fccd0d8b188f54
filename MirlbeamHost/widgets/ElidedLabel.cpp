#include "MirlbeamHost/widgets/ElidedLabel.h"

#include <QPainter>
#include <algorithm>

namespace mirl {
namespace {

bool isFigure(QChar each) {
    return each >= u'0' && each <= u'9';
}

}  // namespace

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

void ElidedLabel::setFixedDigits(bool fixed) {
    fixedDigits_ = fixed;
    updateGeometry();
    update();
}

int ElidedLabel::digitCell() const {
    if (!fixedDigits_) return 0;
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, fontMetrics().horizontalAdvance(QChar(digit)));
    return widest;
}

int ElidedLabel::advance(const QString& text) const {
    int cell = digitCell();
    if (cell == 0) return fontMetrics().horizontalAdvance(text);
    int width = 0;
    QString run;
    for (QChar each : text) {
        if (!isFigure(each)) {
            run += each;
            continue;
        }
        width += fontMetrics().horizontalAdvance(run) + cell;
        run.clear();
    }
    return width + fontMetrics().horizontalAdvance(run);
}

QString ElidedLabel::shownText() const {
    if (candidates_.empty()) return {};
    for (const auto& candidate : candidates_)
        if (advance(candidate) < width()) return candidate;
    if (!fixedDigits_) return fontMetrics().elidedText(candidates_.back(), Qt::ElideRight, width());
    // Cut as the font's own elision does, measured as the digits are drawn.
    QString cut = candidates_.back();
    const QString ellipsis(QChar(0x2026));
    while (!cut.isEmpty() && advance(cut + ellipsis) >= width()) cut.chop(1);
    return cut.isEmpty() ? QString() : cut + ellipsis;
}

QSize ElidedLabel::sizeHint() const {
    // One pixel more than the advance, so that antialiasing of the last glyph is not elided away.
    int whole = advance(text()) + 1;
    return {std::min(whole, widest_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(sizeHint().width(), narrowest_), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    constexpr int line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    int cell = digitCell();
    if (cell == 0) {
        painter.drawText(rect(), line, shownText());
        return;
    }
    // Runs of other characters as they are; each digit centred in its cell.
    QRect rest = rect();
    QString run;
    auto drawRun = [&] {
        painter.drawText(rest, line, run);
        rest.setLeft(rest.left() + fontMetrics().horizontalAdvance(run));
        run.clear();
    };
    for (QChar each : shownText()) {
        if (!isFigure(each)) {
            run += each;
            continue;
        }
        drawRun();
        QRect place(rest.left(), rest.top(), cell, rest.height());
        painter.drawText(place, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, QString(each));
        rest.setLeft(rest.left() + cell);
    }
    drawRun();
}

}  // namespace mirl
