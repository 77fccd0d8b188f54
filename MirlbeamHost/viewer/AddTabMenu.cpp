#include "MirlbeamHost/viewer/AddTabMenu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <algorithm>

#include "MirlbeamHost/viewer/ViewParts.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

/// What assistive tools see of the "+": a button that opens a menu, and that menu's items as its
/// child, also while it is closed, so that each item's "Press" opens it as a tab without the menu
/// first taking the screen. (Qt's own tool button hides its menu until it opens.)
class AccessibleAddTab final : public QAccessibleWidget {
  public:
    explicit AccessibleAddTab(AddTabMenu* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == menu() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            // Once the asking call has its answer: the menu runs a loop of its own while open.
            QTimer::singleShot(0, widget(), [button = button()] { button->showMenu(); });
            return;
        }
        QAccessibleWidget::doAction(name);
    }

  private:
    AddTabMenu* button() const { return static_cast<AddTabMenu*>(widget()); }
    QMenu* menu() const { return button()->itemsMenu(); }
};

QAccessibleInterface* accessibleAddTab(const QString&, QObject* object) {
    if (auto* button = dynamic_cast<AddTabMenu*>(object)) return new AccessibleAddTab(button);
    return nullptr;
}

}  // namespace

AddTabMenu::AddTabMenu(Session& session, QWidget* parent) : QToolButton(parent), session_(session) {
    [[maybe_unused]] static const bool described = [] {
        QAccessible::installFactory(accessibleAddTab);
        return true;
    }();
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(&menu_);
    setToolTip(QStringLiteral("Add a tab"));
    setAccessibleName(QStringLiteral("Add a tab"));
    setFocusPolicy(Qt::TabFocus);
    // The symbol says it all; the arrow a menu button usually carries is left off.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setIcon(symbolIcon("plus-lg", palette().color(QPalette::WindowText)));
    // Qt may have described the button while it was still only a tool button; that description goes.
    if (auto* early = QAccessible::queryAccessibleInterface(this);
        early && !dynamic_cast<AccessibleAddTab*>(early))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    QObject::connect(&menu_, &QMenu::aboutToShow, this, [this] {
        session_.send(msg::RequestWindowList{});
        fill();
    });
    fill();
}

void AddTabMenu::modelChanged(Session::Property property) {
    using P = Session::Property;
    // Also while closed: assistive tools read and press its items without opening it.
    if (property == P::windows || property == P::windowlessApps || property == P::tabs) fill();
}

void AddTabMenu::fill() {
    menu_.clear();
    const auto& model = session_.model();
    QFontMetrics metrics(menu_.font());
    auto add = [&](const QString& title, const auto& open) {
        QString shown = metrics.elidedText(title, Qt::ElideRight, widestItem);
        QAction* item = menu_.addAction(menuText(shown));
        item->setToolTip(title);
        QObject::connect(item, &QAction::triggered, this, [this, open] { afterThisEvent(this, open); });
    };

    bool hasWindows = false;
    for (const WindowInfo& window : model.windows) {
        if (session_.hasTab(window)) continue;
        if (!hasWindows) menu_.addSection(QStringLiteral("Windows"));
        hasWindows = true;
        add(oneLine(window.appName) + QStringLiteral(": ") + oneLine(window.title),
            [this, window] { session_.open(window); });
    }
    bool hasApps = false;
    for (const AppInfo& app : model.windowlessApps) {
        if (session_.hasTab(app.bundleID.str())) continue;
        if (!hasApps) menu_.addSection(QStringLiteral("Open Apps Without Windows"));
        hasApps = true;
        add(oneLine(app.name), [this, app] { session_.open(app); });
    }
    QStringList titles;
    if (hasWindows) titles << QStringLiteral("Windows");
    if (hasApps) titles << QStringLiteral("Open Apps Without Windows");
    fitTitles(titles);
}

void AddTabMenu::fitTitles(const QStringList& titles) {
    // The menu sizes itself by its items only, so a section title longer than every item would be
    // cut. It is given the room an item of the same text would take.
    QStyle* style = menu_.style();
    QStyleOptionMenuItem option;
    option.initFrom(&menu_);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.font = menu_.font();
    option.fontMetrics = QFontMetrics(menu_.font());
    int widest = 0;
    for (const QString& title : titles) {
        option.text = title;
        QSize text(option.fontMetrics.horizontalAdvance(title), option.fontMetrics.height());
        widest =
            std::max(widest, style->sizeFromContents(QStyle::CT_MenuItem, &option, text, &menu_).width());
    }
    int edges = 2 * (style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu_) +
                     style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu_));
    menu_.setMinimumWidth(widest == 0 ? 0 : widest + edges);
}

void AddTabMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        setIcon(symbolIcon("plus-lg", palette().color(QPalette::WindowText)));
    QToolButton::changeEvent(event);
}

}  // namespace mirl
