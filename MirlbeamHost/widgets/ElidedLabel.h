#pragma once
// One line of plain text that gives up width when space runs short, ending in "…" rather than being
// cut. It asks for its whole text up to `widest` points and settles for as little as `narrowest`.
// Given shorter wordings of the same text, it shows the first that fits whole before it cuts the last.
// Outside text is drawn as it is, never as markup. Figures that change while they are read (a round
// trip, a frame rate) can be drawn with every digit in a cell of one width, so the text beside them
// stays still.
//
// Threads: the main thread, as every widget.

#include <QWidget>
#include <vector>

namespace mirl {

class ElidedLabel final : public QWidget {
  public:
    ElidedLabel(int narrowest, int widest, QWidget* parent = nullptr);

    void setText(const QString& text) { setCandidates({text}); }
    /// The text, then shorter wordings of it, longest first.
    void setCandidates(std::vector<QString> candidates);
    QString text() const { return candidates_.empty() ? QString() : candidates_.front(); }
    /// Draws each digit in a cell as wide as the font's widest digit.
    void setFixedDigits(bool fixed);
    /// The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    /// The width `text` takes as this label draws it.
    int advance(const QString& text) const;
    /// The width of one digit's cell; 0 while digits keep their own widths.
    int digitCell() const;

    std::vector<QString> candidates_;
    bool fixedDigits_ = false;
    int narrowest_;
    int widest_;
};

}  // namespace mirl
