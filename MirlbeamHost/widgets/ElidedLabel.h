#pragma once
// One line of plain text that gives up width when space runs short, ending in "…" rather than being
// cut. It asks for its whole text up to `widest` points and settles for as little as `narrowest`.
// Given shorter wordings of the same text, it shows the first that fits whole before it cuts the last.
// Outside text is drawn as it is, never as markup.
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
    /// The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<QString> candidates_;
    int narrowest_;
    int widest_;
};

}  // namespace mirl
