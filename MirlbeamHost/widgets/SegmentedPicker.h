#pragma once
// A choice of one among a few pages: segments side by side in a rounded track, the chosen one raised
// on a lighter plate. Each segment is a checkable button that assistive tools see with its text and
// whether it is chosen. Tab reaches the chosen segment; the arrow keys choose the next or the previous.
//
// Threads: the main thread, as every widget.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;

namespace mirl {

class SegmentedPicker final : public QWidget {
  public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int current() const { return current_; }
    /// Chooses a segment, as a click on it does; `onChange` hears of it.
    void setCurrent(int index);
    std::function<void(int index)> onChange;

    QAbstractButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    /// The arrow keys on a segment.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<QAbstractButton*> segments_;
    int current_ = 0;
};

}  // namespace mirl
