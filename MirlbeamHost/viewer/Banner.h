#pragma once
// The problem line over the remote window: the text as it is, in a capsule of frosted glass that
// hangs a little below the top edge of the picture, centred, as wide as its text and never wider than
// the picture allows (longer texts wrap). What lies under the capsule shows through it blurred and
// tinted with the window's colour, so the text reads on any picture. It takes no clicks: they reach
// the window under it.
//
// Threads: the main thread, as every widget.

#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;

namespace mirl {

class Banner final : public QWidget {
  public:
    static constexpr int horizontalInset = 14;
    static constexpr int verticalInset = 8;
    /// Between the top of the picture and the capsule.
    static constexpr int topGap = 10;
    /// Kept free on each side when a long text has to wrap.
    static constexpr int sideMargin = 20;

    /// How far what lies under the capsule is blurred, in points.
    static constexpr double blurRadius = 12;

    /// Draws what lies under `area` (in the parent's coordinates) into an image of that area, in
    /// device pixels; a null image when there is nothing to show through.
    using Backdrop = std::function<QImage(const QRect& area)>;

    explicit Banner(QWidget* parent, Backdrop backdrop = {});

    void setText(const QString& text);
    QString text() const;
    /// Sizes the capsule to its text and puts it at the top centre of its parent.
    void place();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* label_ = nullptr;
    Backdrop backdrop_;
};

}  // namespace mirl
