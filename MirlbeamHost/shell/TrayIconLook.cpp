#include "MirlbeamHost/shell/TrayIconLook.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "kit/base/Log.h"

namespace mirl {
namespace {

constexpr const char* shape = ":/icons/tray.svg";
/// The sizes trays ask for, in pixels: from a small panel at scale 1 to a large one at scale 2.
constexpr int drawnSides[] = {16, 22, 24, 32, 44, 48, 64};
/// The icon's top-left corner, as fractions of its side, where the shape leaves the tray showing.
constexpr double emptyCorner = 0.08;
/// Relative luminance over which a background counts as light, from 0 to 1.
constexpr double lightBackground = 0.5;

double luminance(MirlTheme::Rgb colour) {
    return (0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b) / 255.0;
}

}  // namespace

TrayIconLook::TrayIconLook(QSystemTrayIcon& icon, platform::TrayLook& look, Queue& main)
    : icon_(icon),
      look_(look),
      main_(main),
      started_(main.clock().now()),
      timer_(main, followInterval, [this] { follow(); }),
      placing_(main, placingInterval, [this] { follow(); }) {
    follow();
}

MirlTheme::Rgb TrayIconLook::ink(std::optional<MirlTheme::Rgb> told,
                                 std::optional<MirlTheme::Rgb> background) {
    if (told) return *told;
    // Light ink unless the tray is known to be light: most trays are dark.
    bool light = background && luminance(*background) > lightBackground;
    return light ? MirlTheme::primary.light : MirlTheme::primary.dark;
}

QIcon TrayIconLook::drawn(MirlTheme::Rgb ink) {
    QIcon source(shape);
    QIcon out;
    for (int side : drawnSides) {
        QPixmap picture = source.pixmap(QSize(side, side));
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), QColor(ink.r, ink.g, ink.b));
        painter.end();
        out.addPixmap(picture);
    }
    return out;
}

std::optional<MirlTheme::Rgb> TrayIconLook::background() {
    QRect place = icon_.geometry();
    if (!place.isValid() || place.isEmpty()) return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(place.center());
    double scale = screen ? screen->devicePixelRatio() : 1.0;
    double side = std::max(1.0, emptyCorner * place.width() * scale);
    return look_.colourAt({place.x() * scale, place.y() * scale, side, side});
}

void TrayIconLook::follow() {
    auto told = look_.iconColour();
    auto behind = told ? std::nullopt : background();
    // Before the tray has placed the icon there is nothing to read under it, and the ink is a guess.
    if (told || behind || main_.clock().now() - started_ >= placingPatience) placing_.cancel();
    MirlTheme::Rgb now = ink(told, behind);
    if (now == shown_) return;
    log("shell").info("tray icon drawn in #{:02x}{:02x}{:02x}", now.r, now.g, now.b);
    shown_ = now;
    icon_.setIcon(drawn(now));
}

}  // namespace mirl
