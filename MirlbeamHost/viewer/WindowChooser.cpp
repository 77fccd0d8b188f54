#include "MirlbeamHost/viewer/WindowChooser.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "MirlbeamHost/viewer/ChooserAccessible.h"
#include "MirlbeamHost/viewer/ChooserRows.h"
#include "MirlbeamHost/viewer/ViewParts.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

constexpr double headingPointDelta = 4;

QListWidgetItem* sectionItem(const QString& title, QListWidget* list) {
    auto* item = new QListWidgetItem(title, list);
    item->setData(ChooserRows::kindRole, static_cast<int>(ChooserRow::section));
    item->setData(Qt::AccessibleTextRole, title);
    item->setFlags(Qt::NoItemFlags);  // Seen, never chosen, and passed over by the arrow keys.
    return item;
}

QListWidgetItem* rowItem(ChooserRow kind, const QString& name, const QString& detail, QListWidget* list) {
    auto* item = new QListWidgetItem(name, list);
    item->setData(ChooserRows::kindRole, static_cast<int>(kind));
    item->setData(ChooserRows::detailRole, detail);
    item->setData(Qt::AccessibleTextRole, detail.isEmpty() ? name : name + QStringLiteral(", ") + detail);
    item->setToolTip(detail.isEmpty() ? name : detail);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

WindowChooser::WindowChooser(Session& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      heading_(plainLabel({}, this, {.pointDelta = headingPointDelta, .bold = true, .wraps = false})),
      list_(new ChooserList([this](QListWidgetItem* item) { open(item); }, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    column->addWidget(heading_, 0, Qt::AlignLeft);
    column->addWidget(list_, 1);

    list_->setAccessibleName(QStringLiteral("Windows and apps"));
    list_->setItemDelegate(new ChooserRows(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_MacShowFocusRect, false);
    list_->installEventFilter(this);
    setFocusProxy(list_);
    // A row is a button: one click opens it.
    QObject::connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { open(item); });

    observer_ = session_.observe([this](Session::Property p) { modelChanged(p); });
    showHost();
    fill();
}

WindowChooser::~WindowChooser() {
    session_.unobserve(observer_);
}

void WindowChooser::requestWindows(Session& session) {
    session.send(msg::RequestWindowList{});
}

void WindowChooser::modelChanged(Session::Property property) {
    using P = Session::Property;
    if (property == P::hostName) showHost();
    if (property == P::windows || property == P::windowlessApps || property == P::icons) fill();
}

void WindowChooser::showHost() {
    heading_->setText(QStringLiteral("Choose a window on ") + oneLine(session_.model().hostName));
}

void WindowChooser::fill() {
    // The row the keyboard is on stays where it is when a fresh list comes in.
    QVariant current = list_->currentItem() ? list_->currentItem()->data(ChooserRows::idRole) : QVariant();
    list_->clear();
    const auto& model = session_.model();
    qreal ratio = devicePixelRatioF();
    QListWidgetItem* again = nullptr;
    sectionItem(QStringLiteral("Windows"), list_);
    for (const WindowInfo& window : model.windows) {
        auto* item = rowItem(ChooserRow::window, oneLine(window.appName), oneLine(window.title), list_);
        item->setData(ChooserRows::idRole, QVariant::fromValue(window.id));
        QPixmap icon = appIcon(model, window.bundleID, ChooserRows::iconSide, ratio);
        if (!icon.isNull()) item->setData(Qt::DecorationRole, icon);
        if (item->data(ChooserRows::idRole) == current) again = item;
    }
    if (!model.windowlessApps.empty()) sectionItem(QStringLiteral("Open Apps Without Windows"), list_);
    for (const AppInfo& app : model.windowlessApps) {
        auto* item = rowItem(ChooserRow::app, oneLine(app.name), {}, list_);
        item->setData(ChooserRows::idRole, QString::fromStdString(app.bundleID.str()));
        if (item->data(ChooserRows::idRole) == current) again = item;
    }
    if (again) list_->setCurrentItem(again);
}

void WindowChooser::open(const QListWidgetItem* item) {
    if (!item) return;
    auto kind = static_cast<ChooserRow>(item->data(ChooserRows::kindRole).toInt());
    const auto& model = session_.model();
    int row = list_->row(item);
    // The row's place in its section finds what it stands for, as the session holds it now.
    if (kind == ChooserRow::window) {
        auto at = static_cast<std::size_t>(row - 1);
        if (at >= model.windows.size()) return;
        afterThisEvent(this, [this, window = model.windows[at]] { session_.open(window); });
    } else if (kind == ChooserRow::app) {
        auto at = static_cast<std::size_t>(row - 2) - model.windows.size();
        if (at >= model.windowlessApps.size()) return;
        afterThisEvent(this, [this, app = model.windowlessApps[at]] { session_.open(app); });
    }
}

void WindowChooser::showEvent(QShowEvent* event) {
    // Shown as a page, not merely mapped again after the window was minimised.
    if (!event->spontaneous()) requestWindows(session_);
    QWidget::showEvent(event);
}

bool WindowChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            open(list_->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirl
