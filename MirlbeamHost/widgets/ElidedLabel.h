#pragma once
// One line of plain text that gives up width when space runs short, ending in "…" rather than being
// cut. It asks for its whole text up to `widest` points and settles for as little as `narrowest`.
// Outside text is drawn as it is, never as markup.
//
// Threads: the main thread, as every widget.

#include <QWidget>

namespace mirl {

class ElidedLabel final : public QWidget {
  public:
    ElidedLabel(int narrowest, int widest, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    /// The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    int narrowest_;
    int widest_;
};

}  // namespace mirl
