#include "MirlbeamHost/viewer/RemoteMirlView.h"

#include <QBackingStore>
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

/// Fills the pixels that the rounded clip of `content` covers only in part, off its pixel grid
/// of `ratio` device pixels a point: its corners, and its edges where they fall between pixels.
void fillPartlyCovered(QPainter& painter, const QRectF& content, double ratio, const QColor& colour) {
    auto down = [ratio](double v) { return std::floor(v * ratio) / ratio; };
    auto up = [ratio](double v) { return std::ceil(v * ratio) / ratio; };
    const QRectF outer(QPointF(down(content.left()), down(content.top())),
                       QPointF(up(content.right()), up(content.bottom())));
    const QRectF inner(QPointF(up(content.left()), up(content.top())),
                       QPointF(down(content.right()), down(content.bottom())));
    painter.fillRect(QRectF(outer.topLeft(), QPointF(outer.right(), inner.top())), colour);
    painter.fillRect(QRectF(QPointF(outer.left(), inner.bottom()), outer.bottomRight()), colour);
    painter.fillRect(QRectF(outer.topLeft(), QPointF(inner.left(), outer.bottom())), colour);
    painter.fillRect(QRectF(QPointF(inner.right(), outer.top()), outer.bottomRight()), colour);
    const double r = PictureLayout::cornerRadius;
    for (QPointF at :
         {content.topLeft(), QPointF(content.right() - r, content.top()),
          QPointF(content.left(), content.bottom() - r), QPointF(content.right() - r, content.bottom() - r)})
        painter.fillRect(QRectF(QPointF(down(at.x()), down(at.y())), QPointF(up(at.x() + r), up(at.y() + r))),
                         colour);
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
    video_.onPicture = lifetime_([this] {
        if (!paintAtOnce()) update();
    });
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

void RemoteMirlView::setPaintFence(platform::PaintFence* fence) {
    fence_ = fence;
    marked_ = false;
}

bool RemoteMirlView::eventFilter(QObject* watched, QEvent* event) {
    // An exposed window is shown again from its image, with no paint of the view and no mark.
    if (watched == watched_ && event->type() == QEvent::Expose) marked_ = false;
    return QWidget::eventFilter(watched, event);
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
    // The toolkit hands this paint to the display server itself, after any mark of ours.
    marked_ = false;
    painted_.reset();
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
    if (!fading) {
        painted_ = Painted{size(), pictureSize, target};
        return;
    }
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

bool RemoteMirlView::paintAtOnce() {
    // Only a picture that takes the place of the last one, as the toolkit painted it, with nothing
    // over it: then every pixel outside its place is as the toolkit left it.
    if (!fence_ || !painted_ || !isVisible() || video_.fading() || covered()) return false;
    auto placed = layout();
    auto picture = video_.snapshot();
    if (!placed || !picture) return false;
    if (size() != painted_->viewSize ||
        QSize((*picture)->width(), (*picture)->height()) != painted_->pictureSize ||
        targetFor(*placed, *picture) != painted_->target)
        return false;
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    if (!store || !handle || !handle->isExposed() || store->size() != top->size() || !store->paintDevice() ||
        store->paintDevice()->devicePixelRatioF() != devicePixelRatioF())
        return false;
    // The rounded corners are drawn anew over what the toolkit paints under the view.
    std::optional<QColor> under = placed->rounded ? backgroundUnder() : std::nullopt;
    if (placed->rounded && !under) return false;
    if (watched_ != handle) {
        if (watched_) watched_->removeEventFilter(this);
        watched_ = handle;
        handle->installEventFilter(this);
        marked_ = false;
    }
    // The display server must be done reading the last picture out of the memory drawn into now.
    if (!marked_) fence_->mark();
    marked_ = false;
    if (!fence_->waitForMark()) return false;

    QRect area = painted_->target.toAlignedRect() & rect();
    QPoint offset = mapTo(top, QPoint(0, 0));
    {
        QPainter painter(store->paintDevice());
        painter.translate(offset);
        painter.setClipRect(area);
        if (under) fillPartlyCovered(painter, toQt(placed->content), devicePixelRatioF(), *under);
        drawPicture(painter, *placed, *picture);
    }
    lag::stamp("painted");
    store->flush(QRegion(area.translated(offset)), handle);
    fence_->mark();
    marked_ = true;
    return true;
}

std::optional<QColor> RemoteMirlView::backgroundUnder() const {
    // The nearest widget under the view that fills its background, as the toolkit paints it before
    // the view; a window fills its own.
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_StyledBackground) || w->testAttribute(Qt::WA_TranslucentBackground))
            return std::nullopt;
        bool fills = w->isWindow() ? !w->testAttribute(Qt::WA_NoSystemBackground) : w->autoFillBackground();
        if (!fills) {
            if (w->isWindow()) return std::nullopt;
            continue;
        }
        const QBrush& brush = w->palette().brush(w->backgroundRole());
        if (brush.style() != Qt::SolidPattern || !brush.isOpaque()) return std::nullopt;
        return brush.color();
    }
    return std::nullopt;
}

bool RemoteMirlView::covered() const {
    // Siblings later in their parent's list lie above; a banner over the picture is one.
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
        const auto& siblings = w->parentWidget()->children();
        for (auto at = siblings.indexOf(w) + 1; at < siblings.size(); ++at) {
            auto* sibling = qobject_cast<const QWidget*>(siblings[at]);
            if (sibling && !sibling->isWindow() && sibling->isVisible() &&
                sibling->geometry().intersects(w->geometry()))
                return true;
        }
    }
    return false;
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
        painter.setClipPath(corners, Qt::IntersectClip);
    }
    // A part of the picture is neither cut nor rounded: the rest of the picture shows around it.
    QRectF target = targetFor(placed, picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne(target, picture));
    painter.drawImage(target, imageOf(picture));
    return target;
}

bool RemoteMirlView::oneToOne(const QRectF& target, const PixelRef& picture) const {
    double ratio = devicePixelRatioF();
    return std::abs(target.width() * ratio - picture->width()) < 1e-6 &&
           std::abs(target.height() * ratio - picture->height()) < 1e-6;
}

QRectF RemoteMirlView::targetFor(const PictureLayout& placed, const PixelRef& picture) const {
    // At exactly one device pixel per picture pixel, the picture goes on the pixel grid unsmoothed,
    // so that text stays sharp; any other scale is smoothed.
    QRectF target = toQt(placed.picture);
    double ratio = devicePixelRatioF();
    if (oneToOne(target, picture))
        target.moveTopLeft({std::round(target.x() * ratio) / ratio, std::round(target.y() * ratio) / ratio});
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
