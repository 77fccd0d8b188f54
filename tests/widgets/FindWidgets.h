#pragma once
// Finding a widget by its accessible name, in windows that tests draw off screen.
//
// By `dynamic_cast`: the program's widget classes declare no meta-object of their own, so the
// toolkit's own typed search would take any widget of their base class for one of them.

#include <QString>
#include <QWidget>

namespace mirl::test {

/// Which widgets a search looks at: all of them, or only those that show when `root` does.
enum class Among { every, showing };

/// The first widget of type `W` under `root` whose accessible name is `name`, in the order they were
/// made; null when there is none.
template <class W>
W* named(const QWidget* root, const QString& name, Among among = Among::every) {
    for (auto* child : root->findChildren<QWidget*>())
        if (auto* widget = dynamic_cast<W*>(child); widget && widget->accessibleName() == name &&
                                                    (among == Among::every || widget->isVisibleTo(root)))
            return widget;
    return nullptr;
}

}  // namespace mirl::test
