#pragma once
// Text of the program's windows: always plain text, never markup, since much of it comes from
// outside (names, titles). Sizes are relative to the desktop's font, so that the desktop's choice
// of size carries through.
//
// Threads: the main thread only.

#include <QLabel>

namespace mirl {

struct LabelStyle {
    double pointDelta = 0;  ///< Added to the desktop font's size.
    bool bold = false;
    /// In the secondary colour, which follows the desktop's light or dark look.
    bool secondary = false;
    bool wraps = true;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

/// A label showing `text` exactly as it is.
QLabel* plainLabel(const QString& text, QWidget* parent, const LabelStyle& style = {});

/// Outside text as a menu item or button shows it: every "&" shown rather than taken for a keyboard
/// mnemonic.
QString menuText(const QString& text);

/// Tells assistive technology that `label` heads the part of the window below it, which a label does
/// not say of itself.
void markAsHeading(QLabel* label);

}  // namespace mirl
