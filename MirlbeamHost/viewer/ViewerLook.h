#pragma once
// The look the viewer's pages share: type sizes relative to the desktop's font, the colours of
// problems and warnings in light and dark, translucent rounded fills drawn from the palette, the
// accent-filled main button, and symbols in the colour of the text beside them. Everything follows
// a change of the desktop's look by itself.
//
// Threads: the main thread, as every widget.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string_view>

#include "kit/base/MirlTheme.h"

class QLabel;

namespace mirl::look {

// Type sizes, in points added to the desktop font's size.
inline constexpr double largeTitle = 10;
inline constexpr double title = 6;
inline constexpr double title2 = 4;
inline constexpr double caption = -2;

/// Red, for problems the user should read.
inline constexpr MirlTheme::Colour problem{{255, 105, 97}, {200, 38, 30}};
/// Orange, behind explanations of why a host can't be reached.
inline constexpr MirlTheme::Colour caution{{255, 159, 10}, {230, 126, 0}};

/// The appearance the application's palette is drawn in now.
MirlTheme::Appearance appearance();
QColor colour(const MirlTheme::Colour& colour);

/// Runs `apply` now and again whenever the application's look changes, for as long as `widget` lives.
void follow(QWidget* widget, std::function<void()> apply);
/// The widget's text in `colour`, in light and dark.
void tintText(QWidget* widget, const MirlTheme::Colour& colour);
/// A push button named for assistive tools by its text; Return in a field does not press it.
QPushButton* button(const QString& text, QWidget* parent);
/// The main button of its page: filled with the accent colour; `large` makes it taller.
void makeProminent(QPushButton* button, bool large = false);
/// A label showing the symbol `name` at `side` points in the colour of text, in a frame `frameWidth`
/// points wide (0: as wide as the symbol).
QLabel* symbol(std::string_view name, int side, QWidget* parent, int frameWidth = 0);
/// The symbol side that matches text `pointDelta` points larger than the desktop's font.
int symbolSide(const QWidget* widget, double pointDelta);

/// Fills the widget's whole area with a rounded rectangle of `fill`.
void paintRounded(QWidget* widget, double radius, const QColor& fill);

/// A rounded rectangle filled translucently behind its children; the fill is worked out from the
/// palette each time it paints, so it follows the look.
class RoundedFill final : public QWidget {
  public:
    using Fill = std::function<QColor(const QPalette&)>;
    RoundedFill(double radius, Fill fill, QWidget* parent = nullptr);

    /// The faint grey of cards and rows: the text colour, mostly transparent.
    static QColor quaternary(const QPalette& palette);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double radius_;
    Fill fill_;
};

}  // namespace mirl::look
