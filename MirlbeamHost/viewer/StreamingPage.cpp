/*
 * Joins the remote view and the session in both directions. The view's callbacks turn input into
 * session messages, and an observer carries changes of the session's model back to the view and
 * the banner. The constructor fills the view from the model by hand and then starts observing, so
 * first values and later changes pass through the same functions.
 */
#include "MirlbeamHost/viewer/StreamingPage.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "MirlbeamHost/viewer/Banner.h"
#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "kit/base/LagStamps.h"

namespace mirl {

StreamingPage::StreamingPage(Session& session, Queue& main, platform::KeyNames& keyNames, QWidget* parent)
    : QWidget(parent), session_(session) {
    view_ = new RemoteMirlView(session.video(), main, keyNames, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);

    // The input handlers hold the session by reference and not the page, so the session must
    // outlive the view.
    view_->onClick = [&session](NormalizedPoint point, std::uint8_t button, std::uint8_t count,
                                KeyModifiers modifiers) {
        session.countCaretMove();
        session.send(msg::Click{point, button, count, modifiers});
    };
    view_->onDrag = [&session](Scroll::Phase phase, NormalizedPoint point, KeyModifiers modifiers) {
        session.send(msg::Drag{phase, point, modifiers});
    };
    view_->onWheel = [&session](WheelStep step) { session.send(msg::Wheel{step}); };
    view_->onHover = [&session](std::optional<NormalizedPoint> point) { session.send(msg::Hover{point}); };
    view_->onKey = [&session](std::uint16_t code, KeyModifiers modifiers) {
        session.send(msg::Key{code, modifiers});
        lag::stamp("key sent");
    };
    view_->onText = [&session](Text text) { session.send(msg::TypeText{0, std::move(text)}); };
    view_->onSize = [&session](Size size) { session.viewSizeReported(size); };

    view_->setWindowRect(session.model().windowRect);
    showStandIn();
    followCursor();
    showProblem();
    observer_ = session.observe([this](Session::Property property) { changed(property); });
}

StreamingPage::~StreamingPage() {
    // The observer captures this page; left registered, it would call into a destroyed object at
    // the next change.
    session_.unobserve(observer_);
}

void StreamingPage::changed(Session::Property property) {
    switch (property) {
        case Session::Property::windowRect:
            view_->setWindowRect(session_.model().windowRect);
            break;
        case Session::Property::cursor:
            followCursor();
            break;
        case Session::Property::lastError:
            showProblem();
            break;
        case Session::Property::tabs:
        case Session::Property::activeTabID:
            showStandIn();
            break;
        default:
            break;
    }
}

void StreamingPage::showProblem() {
    const auto& text = session_.model().lastError;
    if (!text) {
        // The pointer has to be cleared along with the banner, since resizeEvent tests it and the
        // next problem builds a new banner only when it is null.
        delete banner_;
        banner_ = nullptr;
        return;
    }
    if (!banner_) banner_ = new Banner(this, [this](const QRect& area) { return pictureUnder(area); });
    banner_->setText(QString::fromStdString(text->str()));
    banner_->show();
}

QImage StreamingPage::pictureUnder(const QRect& area) const {
    // Drawn anew rather than grabbed from the view: this runs while the window paints.
    const double ratio = devicePixelRatioF();
    // The image is sized in device pixels: an area of 200 by 40 points at a ratio of 1.5 needs 300
    // by 60. Setting the same ratio on it lets the painter go on working in points.
    QImage under((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    under.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so places the view does not draw on must be cleared
    // first.
    under.fill(Qt::transparent);
    QPainter painter(&under);
    // Shifts the view's drawing so that the area's corner lands on the image's origin: a corner at
    // (30, 12) in the view moves the painter by (-30, -12).
    painter.translate(-QPointF(view_->mapFrom(this, area.topLeft())));
    view_->drawShown(painter);
    return under;
}

void StreamingPage::showStandIn() {
    const MirlTab* tab = session_.activeTab();
    view_->setStandIn(tab ? tab->snapshot : std::nullopt);
}

void StreamingPage::followCursor() {
    const auto& cursor = session_.model().cursor;
    if (!cursor) {
        view_->setHostCursor(std::nullopt);
        return;
    }
    view_->setHostCursor(HostCursor{cursor->png, cursor->size, cursor->hotSpot});
}

void StreamingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The banner is a child of the page but not in its layout, so it has to be placed again by
    // hand.
    if (banner_) banner_->place();
}

}  // namespace mirl
