#pragma once
// The program's style: the toolkit's Fusion style, the same on every desktop, except for the
// indicators of check boxes and radio buttons. Fusion outlines those in a shade of the window
// background, which all but vanishes on a dark one; here an empty indicator has a border halfway
// between the text and the field colour, and a ticked one is filled with the accent, so that both
// stand out in either look. A menu longer than the screen scrolls, as menus do elsewhere, rather than
// growing columns across it.
//
// Threads: the main thread, as every style.

#include <QProxyStyle>

namespace mirl {

class MirlStyle final : public QProxyStyle {
  public:
    MirlStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;
};

}  // namespace mirl
