#include "MirlbeamHost/viewer/Banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

/// How much of the window's colour the capsule keeps: enough to read on any picture, light enough to
/// see the picture through.
constexpr float fillAlpha = 0.86F;
constexpr float edgeAlpha = 0.12F;

}  // namespace

Banner::Banner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = plainLabel({}, this, {.alignment = Qt::AlignCenter});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    layout->addWidget(label_);
}

void Banner::setText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
    place();
}

QString Banner::text() const {
    return label_->text();
}

void Banner::place() {
    auto* picture = parentWidget();
    if (!picture) return;
    const int widest = std::max(0, picture->width() - 2 * sideMargin);
    const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text()) + 1;
    const int width = std::min(widest, textWidth + 2 * horizontalInset);
    const int labelWidth = std::max(0, width - 2 * horizontalInset);
    const int height = label_->heightForWidth(labelWidth) + 2 * verticalInset;
    setGeometry((picture->width() - width) / 2, topGap, width, height);
    raise();
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(area.height(), area.width()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(fillAlpha);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(edgeAlpha);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(capsule);
}

}  // namespace mirl
