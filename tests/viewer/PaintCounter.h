#pragma once
// Counts the paint events a widget gets while it lives.
//
// Threads: the main thread.

#include <QEvent>
#include <QWidget>

namespace mirl::test {

class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintCounter() override { widget_.removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int paints = 0;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }

  private:
    QWidget& widget_;
};

}  // namespace mirl::test
