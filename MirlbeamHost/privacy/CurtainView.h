#pragma once
// The picture on each cover of the privacy curtain: black, a crossed-out eye, who is using this
// computer and what the person in front of it can do. The view redraws itself when the look changes.
//
// Threads: the main thread, as every widget.

#include <QImage>
#include <QWidget>

#include "MirlbeamHost/privacy/CurtainLook.h"

namespace mirl {

class CurtainView final : public QWidget {
  public:
    explicit CurtainView(CurtainLook& look, QWidget* parent = nullptr);
    ~CurtainView() override;
    CurtainView(const CurtainView&) = delete;
    CurtainView& operator=(const CurtainView&) = delete;

    /// The look drawn into a picture of `size` logical pixels, sharp at `devicePixelRatio`: for covers
    /// that show an image rather than a widget.
    static QImage picture(const CurtainLook& look, QSize size, qreal devicePixelRatio);
    /// The look drawn over the whole of `image`, whose pixels are `devicePixelRatio` to a logical one.
    static void paint(QImage& image, const CurtainLook& look, qreal devicePixelRatio);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static void draw(QPainter& painter, QRect area, const CurtainLook& look, qreal devicePixelRatio);

    CurtainLook& look_;
    int observer_;
};

}  // namespace mirl
