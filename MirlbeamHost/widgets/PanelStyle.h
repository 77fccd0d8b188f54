#pragma once
// The measures the panel's pieces share: the palette's colours in the look a widget is drawn in, at a
// given opacity, and the panel's type, whose sizes are fixed in pixels of the desktop's scale so that
// the panel's fixed width holds its texts alike on every desktop.
//
// Threads: the main thread, as every widget.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

#include "kit/base/MirlTheme.h"

namespace mirl::panel {

/// The panel's body text, and the other sizes it uses.
inline constexpr int bodySize = 13;
inline constexpr int detailSize = 12;
inline constexpr int smallSize = 11;
inline constexpr int titleSize = 14;

/// Dark when the palette's window is dark: the program's palette follows the desktop's look.
MirlTheme::Appearance appearanceOf(const QPalette& palette);
/// `colour` in the look of `palette`, at `opacity`.
QColor themed(const MirlTheme::Colour& colour, const QPalette& palette, double opacity = 1);
/// The desktop's face at `pixels`, in `weight`.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
/// Plain text, never markup, in the panel's type.
QLabel* label(const QString& text, int pixels, QFont::Weight weight, const MirlTheme::Colour& colour,
              QWidget* parent, bool wraps = false);
/// The panel's push buttons: small, rounded, filled faintly with the text colour, stronger under the
/// pointer and pressed, ringed in the accent while they have the keyboard's focus.
QString buttonStyleSheet(const QPalette& palette);
/// The side of the symbols beside the panel's texts.
inline constexpr int symbolSide = 14;
/// The symbol `name` in `colour`, sharp at the parent's scale, at the top of its line.
QLabel* symbol(const char* name, const MirlTheme::Colour& colour, QWidget* parent);
/// A push button named for assistive tools by its title, which Return in the panel does not press.
QPushButton* button(const QString& title, QWidget* parent);
/// Draws the widget's text in `colour` from now on.
void tint(QWidget* widget, const MirlTheme::Colour& colour);

/// Runs `change`, which may make `within`'s controls anew, and gives the keyboard's focus back to the
/// control of the same accessible name when the one that had it is gone.
void keepFocus(QWidget* within, const std::function<void()>& change);

/// A rounded rectangle filled with a colour of the palette behind its children, in the look it is
/// drawn in.
class RoundedBox final : public QWidget {
  public:
    RoundedBox(const MirlTheme::Colour& colour, double opacity, double radius, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MirlTheme::Colour colour_;
    double opacity_;
    double radius_;
};

}  // namespace mirl::panel
