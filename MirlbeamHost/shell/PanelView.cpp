#include "MirlbeamHost/shell/PanelView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/ConnectedCard.h"
#include "MirlbeamHost/shell/PanelRows.h"
#include "MirlbeamHost/shell/PanelTexts.h"
#include "MirlbeamHost/shell/PermissionWarnings.h"
#include "MirlbeamHost/widgets/PanelRow.h"
#include "MirlbeamHost/widgets/PanelStyle.h"
#include "MirlbeamHost/widgets/Switch.h"

namespace mirl {
namespace {

constexpr double dividerOpacity = 0.1;

}  // namespace

PanelView::PanelView(PanelModel& model, TabApps::AppIcon appIcon, std::function<void(QSize)> onSize,
                     QWidget* parent)
    : QWidget(parent), model_(model), onSize_(std::move(onSize)) {
    setFixedWidth(panelWidth);
    setFont(panel::font(panel::bodySize));
    panel::tint(this, MirlTheme::primary);
    setStyleSheet(panel::buttonStyleSheet(palette()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->addWidget(header());
    warnings_ = new PermissionWarnings(model_, this);
    column->addWidget(warnings_);
    column->addWidget(divider());
    card_ = new ConnectedCard(model_, this);
    column->addWidget(card_);
    apps_ = new TabApps(model_, std::move(appIcon), this);
    column->addWidget(apps_);
    column->addWidget(divider());
    rows_ = new PanelRows(model_, this);
    rows_->onToggle = [this] { settle(); };
    column->addWidget(rows_);
    column->addWidget(divider());
    column->addWidget(new PanelRow(
        {.title = "Quit Mirlbeam", .detailColor = MirlTheme::secondary, .color = MirlTheme::secondary},
        [this] { model_.actions.quit(); }, this));
    observation_ = model_.observe([this](PanelModel::Field) { scheduleRefresh(); });
    refresh();
}

QWidget* PanelView::header() {
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setPixmap(QApplication::windowIcon().pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
    icon->setFixedSize(iconSide, iconSide);
    icon->setScaledContents(true);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = panel::label({}, panel::titleSize, QFont::DemiBold, MirlTheme::primary, box);
    texts->addWidget(title_);
    subtitle_ = panel::label({}, panel::detailSize, QFont::Normal, MirlTheme::secondary, box);
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);
    switch_ = new Switch(box);
    switch_->setAccessibleName("Sharing");
    switch_->onTurned([this](bool on) {
        model_.actions.share(on);
        model_.refresh();
    });
    line->addWidget(switch_);
    return box;
}

QWidget* PanelView::divider() {
    auto* line = new panel::RoundedBox(MirlTheme::primary, dividerOpacity, 0, this);
    line->setFixedHeight(1);
    return line;
}

void PanelView::scheduleRefresh() {
    // A refresh changes several fields one after the other: they are shown together.
    if (refreshing_) return;
    refreshing_ = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void PanelView::refresh() {
    refreshing_ = false;
    panel::keepFocus(this, [this] {
        bool sharing = model_.isSharing();
        title_->setText(QString::fromStdString(panel::sharingTitle(sharing)));
        subtitle_->setText(
            QString::fromStdString(panel::sharingSubtitle(sharing, model_.isChecked(), model_.problems())));
        switch_->setChecked(sharing);
        switch_->setAccessibleDescription(subtitle_->text());
        warnings_->refresh();
        card_->refresh();
        apps_->refresh();
        rows_->refresh();
    });
    settle();
}

void PanelView::settle() {
    orderFocus();
    QSize now(panelWidth, neededHeight());
    if (now == reported_) return;
    reported_ = now;
    if (onSize_) onSize_(now);
}

int PanelView::neededHeight() const {
    // Parts made anew have only asked their parents to lay out again, later: every cached height
    // below is stale until then.
    for (auto* widget : findChildren<QWidget*>())
        if (widget->layout()) widget->layout()->invalidate();
    layout()->invalidate();
    layout()->activate();
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : layout()->sizeHint().height();
}

void PanelView::orderFocus() {
    // Parts made anew join the end of the focus chain; Tab goes down the panel as it is drawn.
    QWidget* previous = nullptr;
    for (auto* widget : findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        if (previous) setTabOrder(previous, widget);
        previous = widget;
    }
}

void PanelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's look changed: the parts drawn in the theme's colours are drawn again.
    if (event->type() == QEvent::ApplicationPaletteChange) update();
}

}  // namespace mirl
