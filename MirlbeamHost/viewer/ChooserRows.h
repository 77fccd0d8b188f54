#pragma once
// How the window chooser's list draws its rows: a section title in small bold secondary letters, a
// window as its app's icon, the app's name in bold and the window's title in the secondary colour,
// and an app as its name. Long titles end in "…". The row under the pointer, and the one the keyboard
// is on, lie on a faint rounded fill.
//
// Threads: the main thread, as every widget.

#include <QStyledItemDelegate>

namespace mirl {

/// What an item of the chooser's list stands for, under `kindRole`.
enum class ChooserRow { section, window, app };

class ChooserRows final : public QStyledItemDelegate {
  public:
    static constexpr int kindRole = Qt::UserRole;
    /// The secondary title of a window row.
    static constexpr int detailRole = Qt::UserRole + 1;
    /// The window's id, or the app's bundle id.
    static constexpr int idRole = Qt::UserRole + 2;
    static constexpr int iconSide = 20;  ///< Points.

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace mirl
