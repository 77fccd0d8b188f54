/*
 * Lays out the toolbar and keeps it in step with the session. Clicks become session operations
 * that run after the event, and the session's property changes come back through modelChanged,
 * which refreshes just the part concerned. The constructor builds the children, starts observing
 * and then shows the current values once. The strip and the add menu are given the session too and
 * are told of changes from here.
 */
#include "MirlbeamHost/viewer/TabsToolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "MirlbeamHost/viewer/ViewParts.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

constexpr int marginX = 8;
constexpr int marginY = 6;
/// Between the groups' own items.
constexpr int itemSpacing = 6;

// The button comes without an icon; paintSymbols supplies it, since its colour depends on the
// palette. The help text may be empty, as for the disconnect button, whose text showHost fills in
// with the host's name.
QToolButton* symbolButton(const QString& name, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    button->setToolTip(help);
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize({TabsToolbar::symbolSide, TabsToolbar::symbolSide});
    return button;
}

}  // namespace

TabsToolbar::TabsToolbar(Session& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      disconnect_(symbolButton(QStringLiteral("Disconnect"), {}, this)),
      strip_(new TabStrip(session, this)),
      addTab_(new AddTabMenu(session, this)),
      sidebar_(
          symbolButton(QStringLiteral("Sidebar"), QStringLiteral("Show or hide the app's sidebar"), this)),
      privacy_(new QWidget(this)),
      privacySymbol_(new QLabel(privacy_)),
      privacySwitch_(new Switch(privacy_)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Toolbar"));

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(marginX, marginY, marginX, marginY);
    bar->setSpacing(itemSpacing);
    bar->addWidget(disconnect_);
    // The strip sits in the middle; the stretches give way to it first when it grows long.
    bar->addStretch(1);
    bar->addWidget(strip_, 0);
    // The layout already puts 6 points between the strip and the button, so this adds 4 - 6 = -2.
    // The add button then stands 4 points from the last tab, like one more tab.
    bar->addSpacing(TabStrip::spacing - itemSpacing);
    bar->addWidget(addTab_);
    bar->addStretch(1);
    bar->addWidget(sidebar_);
    bar->addWidget(privacy_);

    auto* privacyRow = new QHBoxLayout(privacy_);
    privacyRow->setContentsMargins(0, 0, 0, 0);
    privacyRow->setSpacing(itemSpacing);
    privacyRow->addWidget(privacySymbol_);
    privacyRow->addWidget(privacySwitch_);
    privacySwitch_->setAccessibleName(QStringLiteral("Privacy Mode"));

    QObject::connect(disconnect_, &QToolButton::clicked, this,
                     [this] { afterThisEvent(this, [this] { disconnect(); }); });
    QObject::connect(sidebar_, &QToolButton::clicked, this,
                     [this] { afterThisEvent(this, [this] { toggleSidebar(); }); });
    privacySwitch_->onTurned([this](bool on) {
        afterThisEvent(this, [this, on] {
            // The host is looked up when the delayed call runs, not when the switch was turned. If
            // it is no longer a paired one by then, nothing is sent.
            if (const PairedMac* mac = session_.model().paired.mac(session_.model().hostID))
                session_.setPrivacy(on, mac->id);
        });
    });

    paintSymbols();
    // Observing starts after the children exist, because modelChanged uses the strip, the menu and
    // the buttons without testing them.
    observer_ = session_.observe([this](Session::Property p) { modelChanged(p); });
    showHost();
    showPrivacy();
    sidebar_->setVisible(session_.model().hasSidebar);
}

TabsToolbar::~TabsToolbar() {
    // The observer captures this toolbar, so it must be gone before the toolbar is.
    session_.unobserve(observer_);
}

// Within this class the name hides QObject::disconnect, so a plain call means this operation and
// not the removal of a signal connection.
void TabsToolbar::disconnect() {
    // The tabs are saved before the connection ends, so what is stored does not depend on what
    // disconnecting does to them.
    session_.saveTabs();
    session_.clearResume();
    session_.disconnect();
}

void TabsToolbar::toggleSidebar() {
    session_.send(msg::ToggleSidebar{});
}

void TabsToolbar::modelChanged(Session::Property property) {
    using P = Session::Property;
    switch (property) {
        case P::tabs:
        case P::activeTabID:
        case P::icons:
            strip_->refresh();
            break;
        case P::hostName:
            showHost();
            break;
        case P::hasSidebar:
            sidebar_->setVisible(session_.model().hasSidebar);
            break;
        case P::paired:
        case P::hostID:
        case P::privacy:
        case P::privacyChanges:
        case P::connection:
            // Whether the group shows depends on the paired hosts and the host's id, and the
            // switch on the session's privacy state, so a change to any of these runs the same
            // update.
            showPrivacy();
            break;
        default:
            break;
    }
    // The menu gets each change, including those the bar itself ignores, and picks out what
    // concerns it.
    addTab_->modelChanged(property);
}

void TabsToolbar::showHost() {
    disconnect_->setToolTip(QStringLiteral("Disconnect from ") + oneLine(session_.model().hostName));
}

void TabsToolbar::showPrivacy() {
    const auto& model = session_.model();
    const PairedMac* mac = model.paired.mac(model.hostID);
    privacy_->setVisible(mac != nullptr);
    // Without a paired host the group is hidden, and its texts and switch keep their old values
    // until one is there again.
    if (!mac) return;
    QString help =
        QStringLiteral("Covers ") + oneLine(mac->name) + QStringLiteral("'s screen until you turn this off");
    privacy_->setToolTip(help);
    privacySwitch_->setToolTip(help);
    // The switch is set from what the session holds, not from the last click, so it follows
    // privacy changes made elsewhere.
    privacySwitch_->setChecked(session_.isPrivacyOn(mac->id));
}

void TabsToolbar::paintSymbols() {
    QColor ink = palette().color(QPalette::WindowText);
    disconnect_->setIcon(symbolIcon("chevron-left", ink));
    sidebar_->setIcon(symbolIcon("layout-sidebar", ink));
    privacySymbol_->setPixmap(symbolPixmap("eye-slash", symbolSide, ink, devicePixelRatioF()));
}

void TabsToolbar::changeEvent(QEvent* event) {
    // The symbols carry the text colour in their pixels, so a switch between light and dark needs
    // them drawn again.
    if (event->type() == QEvent::PaletteChange) paintSymbols();
    QWidget::changeEvent(event);
}

void TabsToolbar::paintEvent(QPaintEvent*) {
    // A hairline under the bar, as between a toolbar and the page below it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The last row of pixels is height - 1: a bar 40 high draws its line at 39.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace mirl
