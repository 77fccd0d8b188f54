#include "MirlbeamHost/viewer/ViewParts.h"

#include <QImage>
#include <cmath>

namespace mirl {

QString oneLine(const Text& text) {
    QString out = QString::fromStdString(text.str());
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return out;
}

QString menuText(const QString& text) {
    QString out = text;
    out.replace(u'&', QStringLiteral("&&"));
    return out;
}

QPixmap appIcon(const SessionModel& model, const std::optional<Text>& bundleID, int side,
                qreal devicePixelRatio) {
    if (!bundleID) return {};
    auto found = model.icons.find(bundleID->str());
    if (found == model.icons.end()) return {};
    const Bytes& png = found->second.png;
    QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (image.isNull()) return {};
    auto pixels = static_cast<int>(std::lround(side * devicePixelRatio));
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace mirl
