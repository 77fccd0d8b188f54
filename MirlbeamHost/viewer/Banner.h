#pragma once
// The problem line over the remote window: the text as it is, in a translucent capsule that hangs a
// little below the top edge of the picture, centred, as wide as its text and never wider than the
// picture allows (longer texts wrap). It takes no clicks: they reach the window under it.
//
// Threads: the main thread, as every widget.

#include <QWidget>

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

    explicit Banner(QWidget* parent);

    void setText(const QString& text);
    QString text() const;
    /// Sizes the capsule to its text and puts it at the top centre of its parent.
    void place();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* label_ = nullptr;
};

}  // namespace mirl
