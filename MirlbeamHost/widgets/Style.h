#pragma once
// The program's style: the toolkit's Fusion style, the same on every desktop, except for the
// indicators of check boxes and radio buttons. Fusion outlines those in a shade of the window
// background, which all but vanishes on a dark one; here an empty indicator has a border halfway
// between the text and the field colour, and a ticked one is filled with the accent, so that both
// stand out in either look.
//
// Threads: the main thread, as every style.

#include <QProxyStyle>

namespace mirl {

class MirlStyle final : public QProxyStyle {
  public:
    MirlStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace mirl
