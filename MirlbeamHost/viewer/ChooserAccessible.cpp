#include "MirlbeamHost/viewer/ChooserAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "MirlbeamHost/viewer/ChooserRows.h"

namespace mirl {
namespace {

/// One row of the list, as long as the list holds it; a row that went reads as invalid.
class AccessibleRow final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    AccessibleRow(ChooserList* list, QListWidgetItem* item) : list_(list), item_(item) {}

    bool isValid() const override { return list_ && list_->row(item_) >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return item_->data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        QRect place = list_->visualItemRect(item_);
        return {list_->viewport()->mapToGlobal(place.topLeft()), place.size()};
    }
    QAccessible::Role role() const override {
        return isSection() ? QAccessible::Heading : QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        QRect place = list_->visualItemRect(item_);
        state.invisible = !list_->isVisible();
        state.offscreen = !list_->viewport()->rect().intersects(place);
        if (isSection()) return state;
        state.focusable = true;
        state.selectable = true;
        state.selected = item_->isSelected();
        state.focused = list_->hasFocus() && list_->currentItem() == item_;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid() || isSection()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || isSection() || name != pressAction()) return;
        list_->setCurrentItem(item_);
        list_->open(item_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Return")}; }

  private:
    bool isSection() const {
        return static_cast<ChooserRow>(item_->data(ChooserRows::kindRole).toInt()) == ChooserRow::section;
    }

    QPointer<ChooserList> list_;
    QListWidgetItem* item_;
};

/// The list: its rows, made as they are asked for and let go whenever the rows change.
class AccessibleList final : public QAccessibleWidget {
  public:
    explicit AccessibleList(ChooserList* list) : QAccessibleWidget(list, QAccessible::List) {
        const QAbstractItemModel* model = list->model();
        auto forgetting = [this] { forget(); };
        changes_ = {QObject::connect(model, &QAbstractItemModel::modelReset, list, forgetting),
                    QObject::connect(model, &QAbstractItemModel::layoutChanged, list, forgetting),
                    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, forgetting),
                    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, forgetting)};
    }
    ~AccessibleList() override {
        for (const auto& change : changes_) QObject::disconnect(change);
        forget();
    }
    AccessibleList(const AccessibleList&) = delete;
    AccessibleList& operator=(const AccessibleList&) = delete;

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (rows_.size() != static_cast<std::size_t>(childCount())) {
            forget();
            rows_.assign(std::size_t(childCount()), 0);
        }
        auto& id = rows_[std::size_t(index)];
        if (QAccessibleInterface* known = id ? QAccessible::accessibleInterface(id) : nullptr) return known;
        auto* row = new AccessibleRow(list(), list()->item(index));
        id = QAccessible::registerAccessibleInterface(row);
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (rows_.size() > std::size_t(i) && rows_[std::size_t(i)] &&
                QAccessible::accessibleInterface(rows_[std::size_t(i)]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        QListWidgetItem* item = list()->itemAt(at);
        return item ? child(list()->row(item)) : nullptr;
    }

  private:
    ChooserList* list() const { return static_cast<ChooserList*>(widget()); }
    void forget() const {
        for (auto id : rows_)
            if (id && QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    mutable std::vector<QAccessible::Id> rows_;
    std::vector<QMetaObject::Connection> changes_;
};

QAccessibleInterface* accessibleList(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<ChooserList*>(object)) return new AccessibleList(list);
    return nullptr;
}

}  // namespace

ChooserList::ChooserList(std::function<void(QListWidgetItem*)> open, QWidget* parent)
    : QListWidget(parent), open_(std::move(open)) {
    [[maybe_unused]] static const bool described = [] {
        QAccessible::installFactory(accessibleList);
        return true;
    }();
    // Qt may have described the list while it was still only a list widget; that description goes.
    if (auto* early = QAccessible::queryAccessibleInterface(this);
        early && !dynamic_cast<AccessibleList*>(early))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

}  // namespace mirl
