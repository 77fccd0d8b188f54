#include "MirlbeamHost/viewer/Banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

/// How much of the window's colour the capsule lays over the blurred picture: enough to read on any
/// picture, light enough to see its colours through.
constexpr float tintAlpha = 0.6F;
/// The same with nothing to show through, where the capsule stands on the window alone.
constexpr float plainAlpha = 0.86F;
constexpr float edgeAlpha = 0.12F;
/// The picture is blurred at this fraction of its size, which makes the blur cheap and wide.
constexpr int shrink = 4;
/// Box blurs in a row; three come close to a Gaussian.
constexpr int blurPasses = 3;

/// One pass of a box blur `radius` pixels each way along rows (or columns), edges repeated.
void boxBlur(QImage& image, int radius, bool alongRows) {
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb* {
            return alongRows ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i
                             : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
        };
        for (int i = 0; i < length; ++i) line[std::size_t(i)] = *at(i);
        auto pixel = [&](int i) { return line[std::size_t(std::clamp(i, 0, length - 1))]; };
        int a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
            QRgb p = pixel(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            *at(i) = qRgba(r / window, g / window, b / window, a / window);
            QRgb in = pixel(i + radius + 1), out = pixel(i - radius);
            a += qAlpha(in) - qAlpha(out), r += qRed(in) - qRed(out);
            g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
        }
    }
}

/// `image` blurred by about `radius` pixels, at its own size.
QImage blurred(const QImage& image, double radius) {
    const QSize small(std::max(1, image.width() / shrink), std::max(1, image.height() / shrink));
    QImage work = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int passRadius = std::max(1, int(std::lround(radius / shrink / std::sqrt(double(blurPasses)))));
    for (int pass = 0; pass < blurPasses; ++pass) {
        boxBlur(work, passRadius, true);
        boxBlur(work, passRadius, false);
    }
    return work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

Banner::Banner(QWidget* parent, Backdrop backdrop) : QWidget(parent), backdrop_(std::move(backdrop)) {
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
    QImage under = backdrop_ ? backdrop_(geometry()) : QImage();
    if (!under.isNull()) {
        painter.save();
        painter.setClipPath(capsule);
        painter.drawImage(QRectF(rect()), blurred(under, blurRadius * under.devicePixelRatio()));
        painter.restore();
    }
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(under.isNull() ? plainAlpha : tintAlpha);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(edgeAlpha);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(capsule);
}

}  // namespace mirl
