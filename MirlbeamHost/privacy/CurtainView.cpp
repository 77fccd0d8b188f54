/*
 * Paints the curtain's picture: a black area with a symbol, a heading and a message stacked in its
 * centre. A widget reaches `draw` through its paint event and an image through `paint`, so both
 * look the same. All layout is in logical pixels, and the device pixel ratio only sharpens the
 * result. The widget observes its look and repaints on a change, so the look must outlive it.
 */
#include "MirlbeamHost/privacy/CurtainView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {

namespace {

// Measures in logical pixels.
constexpr int symbolSide = 52;
constexpr int symbolInset = 10;
constexpr int spacing = 14;
constexpr int headingSize = 26;
constexpr int messageSize = 16;
constexpr int lineSpacing = 4;
constexpr int margin = 40;
// Greys of white 0.62 and 0.5.
constexpr QRgb headingGrey = qRgb(158, 158, 158);
constexpr QRgb messageGrey = qRgb(128, 128, 128);

// Sizes are in pixels rather than points, so that the text keeps its proportion to the other
// measures whatever the screen's DPI.
QFont sized(int pixels, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

CurtainView::CurtainView(CurtainLook& look, QWidget* parent)
    : QWidget(parent), look_(look), observer_(look.observe([this] { update(); })) {
    // Tells Qt not to clear the background first, which holds because `draw` starts by filling the
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QString::fromStdString(look.heading()));
}

CurtainView::~CurtainView() {
    // The observer captures `this`; left in place, the next change of the look would call a widget
    // that is gone.
    look_.unobserve(observer_);
}

// `size` is logical: 1440 by 900 at a ratio of 2 gives an image of 2880 by 1800 pixels.
QImage CurtainView::picture(const CurtainLook& look, QSize size, qreal devicePixelRatio) {
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    paint(image, look, devicePixelRatio);
    return image;
}

void CurtainView::paint(QImage& image, const CurtainLook& look, qreal devicePixelRatio) {
    // Must come before the painter is made, which takes its scale from the image. The area below
    // is then logical again: 2880 by 1800 at 2 is drawn as 1440 by 900.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    draw(painter, QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()), look, devicePixelRatio);
}

void CurtainView::paintEvent(QPaintEvent*) {
    // Renewed with each paint, as the look's device and message can change after construction.
    setAccessibleName(QString::fromStdString(look_.heading()));
    setAccessibleDescription(QString::fromStdString(look_.message()));
    QPainter painter(this);
    draw(painter, rect(), look_, devicePixelRatioF());
}

void CurtainView::draw(QPainter& painter, QRect area, const CurtainLook& look, qreal devicePixelRatio) {
    painter.fillRect(area, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QFont headingFont = sized(headingSize, QFont::DemiBold);
    QFont messageFont = sized(messageSize, QFont::Normal);
    QFontMetrics headingMetrics(headingFont);
    QFontMetrics messageMetrics(messageFont);
    // An area narrower than both margins gives 0 instead of a negative width.
    int width = std::max(0, area.width() - 2 * margin);
    // A name of any length stays on one line inside the screen.
    QString heading =
        headingMetrics.elidedText(QString::fromStdString(look.heading()), Qt::ElideRight, width);
    QStringList lines = QString::fromStdString(look.message()).split('\n');
    for (auto& line : lines) line = messageMetrics.elidedText(line, Qt::ElideRight, width);

    // Gaps lie only between lines: two lines take two heights and one gap of 4. `split` returns at
    // least one line, so the gap count is never negative.
    int messageHeight = int(lines.size()) * messageMetrics.height() + int(lines.size() - 1) * lineSpacing;
    int total = symbolSide + symbolInset + spacing + headingMetrics.height() + spacing + messageHeight;
    // A stack of 142 in an area 900 high starts at (900 - 142) / 2 = 379. If the stack is taller
    // than the area, the offset turns negative and both ends are cut about equally.
    int y = area.top() + (area.height() - total) / 2;

    QPixmap eye = symbolPixmap("eye-slash", symbolSide, QColor(headingGrey), devicePixelRatio);
    painter.drawPixmap(area.left() + (area.width() - symbolSide) / 2, y, eye);
    // These steps must add up to the same parts as `total`, or the stack is no longer centred.
    y += symbolSide + symbolInset + spacing;

    painter.setFont(headingFont);
    painter.setPen(QColor(headingGrey));
    painter.drawText(QRect(area.left(), y, area.width(), headingMetrics.height()), Qt::AlignCenter, heading);
    y += headingMetrics.height() + spacing;

    painter.setFont(messageFont);
    painter.setPen(QColor(messageGrey));
    for (const auto& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), messageMetrics.height()), Qt::AlignCenter, line);
        y += messageMetrics.height() + lineSpacing;
    }
}

}  // namespace mirl
