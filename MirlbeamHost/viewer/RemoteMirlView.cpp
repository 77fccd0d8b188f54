#include "MirlbeamHost/viewer/RemoteMirlView.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>

#include "kit/base/LagStamps.h"

namespace mirl {
namespace {

/// How often a fade is drawn anew while it runs.
constexpr auto fadeFrame = 16ms;
/// Host cursor images larger than this on a side, in pixels, are not decoded at all.
constexpr int largestCursorPixels = 1024;

QRectF toQt(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

QImage imageOf(const PixelRef& picture) {
    auto plane = picture->plane(0);
    // X11's BGRA with an ignored fourth byte is Qt's RGB32 on a little-endian machine.
    return {plane.data, plane.width, plane.height, qsizetype(plane.stride), QImage::Format_RGB32};
}

QCursor cursorFor(const std::optional<HostCursor>& host) {
    if (!host) return Qt::ArrowCursor;
    const auto& size = host->size;
    if (!(size.width > 0) || !(size.height > 0) || size.width > RemoteMirlView::largestCursorSide ||
        size.height > RemoteMirlView::largestCursorSide)
        return Qt::ArrowCursor;
    QByteArray bytes(reinterpret_cast<const char*>(host->png.data()), qsizetype(host->png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    QSize pixels = reader.size();
    if (!pixels.isValid() || pixels.width() > largestCursorPixels || pixels.height() > largestCursorPixels)
        return Qt::ArrowCursor;
    QImage image = reader.read();
    if (image.isNull()) return Qt::ArrowCursor;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(double(image.width()) / size.width);
    auto hotX = int(std::clamp(host->hotSpot.x, 0.0, size.width - 1));
    auto hotY = int(std::clamp(host->hotSpot.y, 0.0, size.height - 1));
    return QCursor(pixmap, hotX, hotY);
}

}  // namespace

RemoteMirlView::RemoteMirlView(VideoSink& video, Queue& main, platform::KeyNames& keyNames, QWidget* parent)
    : QWidget(parent), video_(video), main_(main), keyNames_(keyNames) {
    setAccessibleName(QStringLiteral("Remote window"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setCursor(Qt::ArrowCursor);
    video_.layOut = lifetime_([this](Size) {
        update();
        if (!resizing_) reportSize();
    });
    video_.onPicture = lifetime_([this] { update(); });
}

RemoteMirlView::~RemoteMirlView() {
    video_.layOut = nullptr;
    video_.onPicture = nullptr;
}

std::optional<PictureLayout> RemoteMirlView::layout() const {
    return PictureLayout::make({double(width()), double(height())}, video_.videoSize(), windowRect_);
}

void RemoteMirlView::setWindowRect(PictureRect rect) {
    if (rect == windowRect_) return;
    windowRect_ = rect;
    update();
}

void RemoteMirlView::setHostCursor(const std::optional<HostCursor>& cursor) {
    if (cursor == shownCursor_) return;
    shownCursor_ = cursor;
    setCursor(cursorFor(cursor));
}

void RemoteMirlView::setStandIn(std::optional<PixelRef> picture) {
    if (picture == standIn_) return;
    standIn_ = std::move(picture);
    if (!video_.snapshot()) update();
}

void RemoteMirlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    auto placed = layout();
    auto picture = video_.snapshot();
    if (!placed || !picture) {
        drawStandIn(painter);
        return;
    }
    QRectF target = drawPicture(painter, *placed, *picture);
    lag::stamp("painted");
    QSize pictureSize((*picture)->width(), (*picture)->height());
    if (pictureSize != shownSize_) {
        former_ = shown_;
        shownSize_ = pictureSize;
    }
    shown_ = target;

    auto fading = video_.fading();
    if (!fading) return;
    // The former picture keeps the size it was shown at, from the new one's corner, as it fades.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(fading->opacity);
    painter.drawImage(QRectF(target.topLeft(), former_.isEmpty() ? target.size() : former_.size()),
                      imageOf(fading->picture));
    if (fadeRepaintScheduled_) return;
    fadeRepaintScheduled_ = true;
    main_.after(fadeFrame, lifetime_([this] {
                    fadeRepaintScheduled_ = false;
                    update();
                }));
}

void RemoteMirlView::drawShown(QPainter& painter) const {
    auto placed = layout();
    auto picture = video_.snapshot();
    painter.save();
    if (placed && picture)
        drawPicture(painter, *placed, *picture);
    else
        drawStandIn(painter);
    painter.restore();
}

void RemoteMirlView::drawStandIn(QPainter& painter) const {
    // Until the stream's first picture, the tab's last one, as a whole window.
    if (!standIn_) return;
    auto still = PictureLayout::make({double(width()), double(height())},
                                     {double((*standIn_)->width()), double((*standIn_)->height())},
                                     PictureRect::full());
    if (still) drawPicture(painter, *still, *standIn_);
}

QRectF RemoteMirlView::drawPicture(QPainter& painter, const PictureLayout& placed,
                                   const PixelRef& picture) const {
    if (placed.rounded) {
        QPainterPath corners;
        corners.addRoundedRect(toQt(placed.content), PictureLayout::cornerRadius,
                               PictureLayout::cornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(corners);
    }
    // A part of the picture is neither cut nor rounded: the rest of the picture shows around it.
    // At exactly one device pixel per picture pixel, the picture goes on the pixel grid unsmoothed,
    // so that text stays sharp; any other scale is smoothed.
    QRectF target = toQt(placed.picture);
    double ratio = devicePixelRatioF();
    bool oneToOne = std::abs(target.width() * ratio - picture->width()) < 1e-6 &&
                    std::abs(target.height() * ratio - picture->height()) < 1e-6;
    if (oneToOne)
        target.moveTopLeft({std::round(target.x() * ratio) / ratio, std::round(target.y() * ratio) / ratio});
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    painter.drawImage(target, imageOf(picture));
    return target;
}

void RemoteMirlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
    resizing_ = true;
    main_.after(resizeSettle, lifetime_([this, resize = ++resizes_] {
                    if (resize != resizes_) return;
                    resizing_ = false;
                    reportSize();
                }));
}

void RemoteMirlView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportSize();
    setFocus(Qt::OtherFocusReason);
}

void RemoteMirlView::reportSize() {
    if (!isVisible()) return;  // a size before the view is shown is no size a person sees
    Size size{double(width()), double(height())};
    if (!(size.width > smallestReportedSide) || !(size.height > smallestReportedSide) || size == reported_)
        return;
    reported_ = size;
    if (onSize) onSize(size);
}

}  // namespace mirl
