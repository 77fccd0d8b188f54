#pragma once
// What assistive tools see of the window chooser's list: a list whose rows are the chooser's rows,
// each named as it reads ("App, Title"), with its place on the screen, and with the action "Press",
// which opens it as a click or Return does. Section titles are headings without an action. (Qt's own
// list offers only a selection toggle on its rows, which opens nothing.)
//
// Threads: the main thread, as every widget and its accessible interfaces.

#include <QListWidget>
#include <functional>

namespace mirl {

/// The chooser's list widget, whose rows `open` opens.
class ChooserList final : public QListWidget {
  public:
    ChooserList(std::function<void(QListWidgetItem*)> open, QWidget* parent);

    void open(QListWidgetItem* item) const { open_(item); }

  private:
    std::function<void(QListWidgetItem*)> open_;
};

}  // namespace mirl
