/*
 * Looks up an SVG text by name and paints it in a single colour, either at once as a pixmap or on
 * demand through an icon engine. Both ways end in `draw`, and both give a null result for an
 * unknown name.
 */
#include "MirlbeamHost/widgets/Symbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "MirlbeamHost/widgets/SymbolSources.h"

namespace mirl {
namespace {

/// How strong a disabled symbol is, against its colour.
constexpr float disabledOpacity = 0.35F;

// An unknown name gives an empty view, which the callers test for before they draw.
std::string_view sourceOf(std::string_view name) {
    auto found = std::find_if(symbolSources.begin(), symbolSources.end(),
                              [name](const SymbolSource& source) { return source.name == name; });
    return found == symbolSources.end() ? std::string_view() : found->svg;
}

QPixmap draw(std::string_view svg, QSize pixels, QColor colour) {
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return {};
    QPixmap pixmap(pixels);
    // A new pixmap's contents are undefined, and the tinting below relies on alpha being zero
    // wherever nothing is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The drawing's shape in the wanted colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Source-in keeps the alpha already there and replaces the colour, so the SVG's own colours do
    // not matter and smooth edges stay smooth.
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

/// Draws the symbol afresh at whatever size and ratio a button asks for.
class SymbolEngine final : public QIconEngine {
  public:
    SymbolEngine(std::string_view svg, QColor colour) : svg_(svg), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        // Rendered in device pixels: a 16 by 16 rectangle at ratio 2 asks for 32 by 32.
        QPixmap picture = pixmap(rect.size() * ratio, mode, QIcon::Off);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QColor colour = colour_;
        // Multiplied, so a colour that is already translucent fades further: 0.8 becomes 0.28.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * disabledOpacity);
        return draw(svg_, size, colour);
    }
    QIconEngine* clone() const override { return new SymbolEngine(svg_, colour_); }

  private:
    // A view, not a copy: the text must outlive the engine and its clones.
    std::string_view svg_;
    QColor colour_;
};

}  // namespace

QPixmap symbolPixmap(std::string_view name, int side, QColor colour, qreal devicePixelRatio) {
    auto svg = sourceOf(name);
    if (svg.empty()) return {};
    int pixels = static_cast<int>(std::lround(side * devicePixelRatio));
    QPixmap pixmap = draw(svg, {pixels, pixels}, colour);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(std::string_view name, QColor colour) {
    auto svg = sourceOf(name);
    if (svg.empty()) return {};
    // The icon takes ownership of the engine.
    return QIcon(new SymbolEngine(svg, colour));
}

}  // namespace mirl
