/*
 * Paints a picture onto a transparent square canvas and encodes that as PNG in memory. SVG files
 * are drawn as vectors at the final size, while others are decoded to pixels and then scaled.
 */
#include "platform/linux/qt/IconImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace mirl::platform::qt {

namespace {

/// The largest side an icon is drawn at.
constexpr int largestSide = 1024;

// With side 64, a 200 x 100 picture becomes 64 x 32 at (0, 16).
QRectF centred(QSizeF picture, int side) {
    QSizeF fitted = picture.scaled(side, side, Qt::KeepAspectRatio);
    return {(side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path& file, int side) {
    // Checked before the canvas is allocated, which takes side x side x 4 bytes.
    if (side < 1 || side > largestSide) return std::nullopt;
    QString name = QString::fromStdString(file.string());
    QImage canvas(side, side, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    if (file.extension() == ".svg" || file.extension() == ".svgz") {
        QSvgRenderer svg(name);
        if (!svg.isValid()) return std::nullopt;
        QPainter painter(&canvas);
        svg.render(&painter, centred(svg.defaultSize(), side));
    } else {
        QImageReader reader(name);
        QImage picture = reader.read();
        if (picture.isNull()) return std::nullopt;
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(centred(picture.size(), side), picture);
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Each painter has ended with its block by now, so the canvas is complete. PNG stores colours
    // not multiplied by alpha, hence the conversion.
    if (!canvas.convertToFormat(QImage::Format_RGBA8888).save(&out, "PNG")) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace mirl::platform::qt
