#include "MirlbeamHost/widgets/Appearance.h"

#include <QApplication>

#include "MirlbeamHost/widgets/Style.h"

namespace mirl {
namespace {

using MirlTheme::Appearance;

QColor colour(MirlTheme::Rgb rgb) {
    return {rgb.r, rgb.g, rgb.b};
}

/// Window backgrounds, a step away from the surface of cards and fields.
constexpr MirlTheme::Colour windowBackground{{30, 32, 36}, {242, 242, 245}};
/// Buttons and other raised controls.
constexpr MirlTheme::Colour control{{52, 56, 62}, {255, 255, 255}};
/// Lines between controls and around fields.
constexpr MirlTheme::Colour separator{{64, 68, 75}, {200, 202, 208}};

Appearance appearanceOf(platform::ColorScheme::Preference preference) {
    switch (preference) {
        case platform::ColorScheme::Preference::dark:
            return Appearance::dark;
        case platform::ColorScheme::Preference::light:
            return Appearance::light;
        case platform::ColorScheme::Preference::none:
            break;
    }
    return Appearance::unknown;
}

}  // namespace

QPalette paletteFor(Appearance appearance) {
    auto in = [appearance](const MirlTheme::Colour& c) { return colour(c.in(appearance)); };
    QPalette palette;
    palette.setColor(QPalette::Window, in(windowBackground));
    palette.setColor(QPalette::WindowText, in(MirlTheme::primary));
    palette.setColor(QPalette::Base, in(MirlTheme::surface));
    palette.setColor(QPalette::AlternateBase, in(MirlTheme::fill));
    palette.setColor(QPalette::Text, in(MirlTheme::primary));
    palette.setColor(QPalette::PlaceholderText, in(MirlTheme::secondary));
    palette.setColor(QPalette::Button, in(control));
    palette.setColor(QPalette::ButtonText, in(MirlTheme::primary));
    palette.setColor(QPalette::BrightText, in(MirlTheme::primary));
    palette.setColor(QPalette::Highlight, in(MirlTheme::accent));
    palette.setColor(QPalette::HighlightedText, in(MirlTheme::surface));
    palette.setColor(QPalette::Link, in(MirlTheme::accent));
    palette.setColor(QPalette::ToolTipBase, in(MirlTheme::surface));
    palette.setColor(QPalette::ToolTipText, in(MirlTheme::primary));
    palette.setColor(QPalette::Mid, in(separator));
    palette.setColor(QPalette::Dark, in(separator));
    palette.setColor(QPalette::Light, in(control));
    palette.setColor(QPalette::Midlight, in(control));
    palette.setColor(QPalette::Shadow, in(separator));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, in(MirlTheme::secondary));
    return palette;
}

AppearanceFollower::AppearanceFollower(platform::ColorScheme& scheme, Queue& main)
    : scheme_(scheme), main_(main) {
    // One style on every desktop, so that the palette means the same everywhere.
    QApplication::setStyle(new MirlStyle);
    apply();  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the application owns the style set above.
    scheme_.setOnChange([this] { main_.async(lifetime_([this] { apply(); })); });
}

AppearanceFollower::~AppearanceFollower() {
    scheme_.setOnChange(nullptr);
}

void AppearanceFollower::apply() {
    auto now = appearanceOf(scheme_.preference());
    if (now == appearance_) return;
    appearance_ = now;
    QApplication::setPalette(paletteFor(now));
}

}  // namespace mirl
