// The tray icon's ink: the tray's own colour where it tells one, and a look read often only until the
// icon's ink is known, every few seconds after that.

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "MirlbeamHost/shell/TrayIconLook.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

/// A tray that the test describes: offscreen, the icon is never placed, so its background is never read.
struct DescribedTray final : platform::TrayLook {
    std::optional<MirlTheme::Rgb> told;
    int reads = 0;
    std::optional<MirlTheme::Rgb> iconColour() override {
        ++reads;
        return told;
    }
    std::optional<MirlTheme::Rgb> colourAt(Rect) override { return std::nullopt; }
};

/// The colour of the icon's most opaque pixel.
QColor inkOf(const QSystemTrayIcon& icon) {
    QImage picture = icon.icon().pixmap(32, 32).toImage();
    QColor ink;
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (QColor each = picture.pixelColor(x, y); each.alpha() > opaque) {
                opaque = each.alpha();
                ink = each;
            }
    if (ink.isValid()) ink.setAlpha(255);
    return ink.toRgb();
}

TEST(TrayIconLook, IsReadOftenUntilItsInkIsKnownThenEveryFewSeconds) {
    test::ManualQueue main;
    DescribedTray tray;
    QSystemTrayIcon icon;
    TrayIconLook look(icon, tray, main);
    EXPECT_EQ(inkOf(icon),
              QColor(MirlTheme::primary.dark.r, MirlTheme::primary.dark.g, MirlTheme::primary.dark.b))
        << "a light ink, as most trays are dark";

    // The tray tells its colour a moment after the icon showed: the icon takes it a moment later, not
    // a whole interval later.
    main.advance(TrayIconLook::placingInterval);
    tray.told = MirlTheme::Rgb{200, 0, 0};
    main.advance(TrayIconLook::placingInterval);
    EXPECT_EQ(inkOf(icon), QColor(200, 0, 0));
    // From then on it is read every few seconds.
    int reads = tray.reads;
    main.advance(2 * TrayIconLook::followInterval);
    EXPECT_EQ(tray.reads, reads + 2);
}

TEST(TrayIconLook, IsReadOftenOnlyForAWhileOnATrayThatTellsNothing) {
    test::ManualQueue main;
    DescribedTray tray;
    QSystemTrayIcon icon;
    TrayIconLook look(icon, tray, main);
    main.advance(TrayIconLook::placingPatience);
    int reads = tray.reads;
    EXPECT_GT(reads, 10);
    main.advance(2 * TrayIconLook::followInterval);
    EXPECT_EQ(tray.reads, reads + 2);
}

}  // namespace
}  // namespace mirl
