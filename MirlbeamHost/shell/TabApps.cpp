/*
 * Shows the apps that have a tab as a column of rows, with a button below that opens a menu of the
 * others. The refresh method compares the model's activity with the copy last shown and calls
 * build when they differ; build throws the old rows away and makes new ones through tabRow. Clicks
 * change nothing here: they ask the model to set or clear a tab, and the rows follow at a later
 * refresh that finds the lists changed.
 */
#include "MirlbeamHost/shell/TabApps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/ConnectedCard.h"
#include "MirlbeamHost/widgets/ElidedLabel.h"
#include "MirlbeamHost/widgets/HoverButton.h"
#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/PanelStyle.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

constexpr int headerGap = 4;
constexpr int narrowestName = 40;
constexpr int widestName = 280;

// The pixmap is sized in device pixels but painted in logical ones: at ratio 2 it holds 40 by 40
// pixels, while the painter still draws a 20 by 20 square.
QPixmap blankIcon(const QPalette& palette, qreal ratio) {
    QPixmap pixmap(QSize(TabApps::iconSide, TabApps::iconSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel::themed(MirlTheme::fill, palette));
    painter.drawRoundedRect(QRectF(0, 0, TabApps::iconSide, TabApps::iconSide), TabApps::blankIconRadius,
                            TabApps::blankIconRadius);
    return pixmap;
}

}  // namespace

TabApps::TabApps(PanelModel& model, AppIcon appIcon, QWidget* parent)
    : QWidget(parent), model_(model), appIcon_(std::move(appIcon)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(panel::sectionHeader("Apps with their own tab", this));
    column->addSpacing(headerGap);
    refresh();
}

void TabApps::refresh() {
    const auto& activity = model_.activity();
    setVisible(activity.has_value());
    if (!activity) {
        // Forgetting the copy makes the next activity build its rows afresh, even if it equals the
        // last one. The old rows stay, hidden with this widget, until then.
        shown_.reset();
        return;
    }
    // These three values are what the rows and the menu are made from. Returning early when they
    // are equal also keeps an open menu up, since a rebuild deletes it.
    if (shown_ && shown_->device == activity->device && shown_->tabs == activity->tabs &&
        shown_->others == activity->others)
        return;
    shown_ = activity;
    build(*activity);
}

QWidget* TabApps::tabRow(const AppInfo& app, const std::string& device) {
    // The terminals' row is a plain widget, so it gets no hover, tooltip or click; its picture is
    // a symbol in the text colour instead of an app icon.
    const bool isTerminal = app == AppInfo::terminal();
    QWidget* row = isTerminal ? new QWidget(rows_) : new HoverButton(rows_);
    row->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(HoverButton::outset, 0, HoverButton::outset, 0);
    line->setSpacing(rowSpacing);
    auto* icon = new QLabel(row);
    qreal ratio = devicePixelRatioF();
    QPixmap picture = isTerminal
                          ? symbolPixmap("terminal", iconSide, palette().color(QPalette::WindowText), ratio)
                          : appIcon_(app.bundleID, static_cast<int>(iconSide * ratio));
    // The provider may return another size than asked for, so the icon is brought to iconSide
    // times the ratio, 30 pixels at ratio 1.5. Setting the ratio afterwards makes it take up 20
    // logical pixels again.
    if (!isTerminal && !picture.isNull()) {
        picture =
            picture.scaled(QSize(iconSide, iconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    icon->setPixmap(picture.isNull() ? blankIcon(palette(), ratio) : picture);
    icon->setFixedSize(iconSide, iconSide);
    line->addWidget(icon);
    auto* name = new ElidedLabel(narrowestName, widestName, row);
    name->setFont(panel::font(panel::bodySize));
    name->setText(QString::fromStdString(app.name));
    line->addWidget(name, 1);
    auto* check = new QLabel(row);
    check->setPixmap(symbolPixmap("check-lg", checkSide, panel::themed(MirlTheme::accent, palette()), ratio));
    line->addWidget(check);
    row->setAccessibleName(QString::fromStdString(app.name));
    // The cast gives null for the terminals' plain row, which skips all of this.
    if (auto* button = dynamic_cast<HoverButton*>(row)) {
        QString tip = QString::fromStdString("Close " + app.name + "'s tab on " + device);
        // As rich text of escaped words, so that a name with tags in it shows as it is written.
        button->setToolTip("<p style='white-space:pre'>" + tip.toHtmlEscaped() + "</p>");
        button->setAccessibleDescription(tip);
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, id = app.bundleID.str()] { model_.actions.setTab(id, false); });
    }
    return row;
}

void TabApps::build(const HostServer::Activity& activity) {
    // This takes the old buttons, the menu and their connections with it, as they are all
    // descendants of rows_. On the first build rows_ is null and nothing happens.
    delete rows_;
    rows_ = new QWidget(this);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto& app : activity.tabs) column->addWidget(tabRow(app, activity.device));
    // Both pointed into the rows just deleted. They stay null when no other app is left, which is
    // what chooseMenu and chooseButton then return.
    choose_ = nullptr;
    menu_ = nullptr;
    if (!activity.others.empty()) {
        QString title = activity.tabs.empty() ? "Choose apps…" : "Choose more apps…";
        choose_ = new HoverButton(rows_);
        choose_->setFixedHeight(rowHeight);
        choose_->setAccessibleName(title);
        auto* line = new QHBoxLayout(choose_);
        line->setContentsMargins(HoverButton::outset, 0, HoverButton::outset, 0);
        line->addWidget(panel::label(title, panel::bodySize, QFont::Normal, MirlTheme::secondary, choose_));
        line->addStretch();
        // The button owns the menu, so the two go together at the next build.
        menu_ = new QMenu(choose_);
        for (const auto& app : activity.others) {
            QString name = QString::fromStdString(app.name);
            QString shown = menu_->fontMetrics().elidedText(name, Qt::ElideRight, widestItem);
            auto* item = menu_->addAction(menuText(shown));
            // The id is copied into the handler, because the activity that the loop reads may be
            // gone by the time an item is chosen.
            QObject::connect(item, &QAction::triggered, this,
                             [this, id = app.bundleID.str()] { model_.actions.setTab(id, true); });
        }
        QObject::connect(choose_, &QAbstractButton::clicked, this,
                         [this] { menu_->popup(choose_->mapToGlobal(QPoint(0, choose_->height()))); });
        auto* indented = new QHBoxLayout;
        // Under rows, the button moves in by 20 + 10 = 30 pixels, so that its title lines up with
        // the app names instead of the icons. With no rows above, it starts at the left edge.
        indented->setContentsMargins(activity.tabs.empty() ? 0 : iconSide + rowSpacing, 0, 0, 0);
        indented->addWidget(choose_);
        column->addLayout(indented);
    }
    layout()->addWidget(rows_);
    // At once, not once the event loop comes round: the panel's new height counts it.
    rows_->show();
}

}  // namespace mirl
