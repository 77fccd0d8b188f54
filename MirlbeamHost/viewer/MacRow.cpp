/*
 * Draws a paired host as a card and an unpaired one as a plainer row, and passes their clicks on
 * to the session. The card holds no state of its own beyond the record: its dot, caption and
 * switch are filled by refresh, from what the session says about the record's id, once when the
 * card is made and again when the session reports a change that bears on them. The row watches
 * nothing and changes only when setEntry is called.
 */
#include "MirlbeamHost/viewer/MacRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/Switch.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

constexpr const char* hostSymbol = "pc-display";
/// Between the dot and its caption.
constexpr int statusSpacing = 4;

/// The round mark of whether the local network lists the host: green when it does.
class Dot final : public QWidget {
  public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(MacRow::dotSide, MacRow::dotSide); }
    void setOn(bool on) {
        on_ = on;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on_ ? look::colour(MirlTheme::success) : palette().color(QPalette::PlaceholderText));
        painter.drawEllipse(QRectF(rect()));
    }

  private:
    bool on_ = false;
};

/// The card's menu, whose one item destroys something: it is drawn in red, and in white on a deep
/// red while it is chosen, which reads in light and dark alike.
class DestructiveMenu final : public QMenu {
  public:
    using QMenu::QMenu;

  protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        // The base call comes first, as it fills in the option and its palette, whose colours are
        // then replaced below.
        QMenu::initStyleOption(option, action);
        const QColor red = look::colour(look::problem);
        // All three text roles are set, so the words are red whichever of them the style draws
        // with.
        for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            option->palette.setColor(role, red);
        const auto deep = look::problem.in(MirlTheme::Appearance::light);
        option->palette.setColor(QPalette::Highlight, QColor(deep.r, deep.g, deep.b));
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
    }
};

// The accessible name is a copy of the text, not bound to it, so whoever changes the text must set
// it again, as setMac and setEntry do.
QLabel* nameLabel(const Text& name, QWidget* parent, bool bold) {
    auto* label = plainLabel(QString::fromStdString(name.str()), parent, {.bold = bold, .wraps = false});
    label->setAccessibleName(label->text());
    return label;
}

}  // namespace

MacRow::MacRow(Session& session, PairedMac mac, QWidget* parent)
    : QWidget(parent), session_(session), mac_(std::move(mac)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);

    auto* header = new QHBoxLayout;
    header->addWidget(look::symbol(hostSymbol, look::symbolSide(this, look::title2), this, symbolFrame));
    auto* names = new QVBoxLayout;
    name_ = nameLabel(mac_.name, this, true);
    names->addWidget(name_);
    auto* status = new QHBoxLayout;
    status->setSpacing(statusSpacing);
    dot_ = new Dot(this);
    status->addWidget(dot_);
    status_ = plainLabel({}, this, {.pointDelta = look::caption, .secondary = true, .wraps = false});
    status->addWidget(status_);
    status->addStretch();
    names->addLayout(status);
    header->addLayout(names, 1);

    auto* more = new QToolButton(this);
    more->setAutoRaise(true);
    more->setAccessibleName("More");
    more->setToolTip("More");
    look::follow(more, [more] {
        more->setIcon(symbolIcon("three-dots", more->palette().color(QPalette::WindowText)));
    });
    auto* menu = new DestructiveMenu(more);
    auto* forget = menu->addAction("Forget This Mac");
    connect(forget, &QAction::triggered, this, [this] {
        // A copy, since forgetting changes the list of hosts, and this card may be given another
        // record or taken off the page before the call returns.
        const PairedMac shown = mac_;
        session_.forget(shown);
    });
    // popup returns at once, unlike exec, so no nested event loop runs inside the click. The point
    // is the button's lower left corner.
    connect(more, &QToolButton::clicked, this,
            [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* privacyRow = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(plainLabel("Privacy mode", this));
    words->addWidget(plainLabel("Covers the Mac's screen until you turn this off", this,
                                {.pointDelta = look::caption, .secondary = true}));
    privacyRow->addLayout(words, 1);
    privacy_ = new Switch(this);
    privacy_->setAccessibleName("Privacy mode");
    privacy_->setAccessibleDescription("Covers the Mac's screen until you turn this off");
    privacyRow->addWidget(privacy_, 0, Qt::AlignVCenter);
    column->addLayout(privacyRow);
    // The session's answer comes back through `refresh`.
    privacy_->onTurned([this](bool on) {
        const std::string id = mac_.id;
        session_.setPrivacy(on, id);
    });

    auto* connectButton = look::button("Connect", this);
    look::makeProminent(connectButton, true);
    column->addWidget(connectButton);
    connect(connectButton, &QPushButton::clicked, this, [this] {
        const std::string id = mac_.id;  // The card may be given a new record under the call.
        session_.connect(id);
    });

    // Fills the dot, caption and switch at once, without waiting for the session to report a
    // change.
    refresh();
    observer_ = session.observe([this](Session::Property property) {
        using P = Session::Property;
        if (property == P::hosts || property == P::privacyChanges || property == P::privacy ||
            property == P::connection || property == P::hostID)
            refresh();
    });
}

MacRow::~MacRow() {
    // The observer's lambda holds this card's pointer, so it must be gone before the card is.
    session_.unobserve(observer_);
}

// Keeps the card's widgets and swaps only what they show. The record goes in first, because
// refresh asks the session by its id.
void MacRow::setMac(PairedMac mac) {
    mac_ = std::move(mac);
    name_->setText(QString::fromStdString(mac_.name.str()));
    name_->setAccessibleName(name_->text());
    refresh();
}

void MacRow::refresh() {
    const bool nearby = session_.isNearby(mac_.id);
    // The cast holds because the constructor makes dot_ as a Dot; the header knows it only as a
    // QWidget, as the type is local here.
    static_cast<Dot*>(dot_)->setOn(nearby);
    status_->setText(nearby ? nearbyText : awayText);
    status_->setAccessibleName(status_->text());
    // Shows the session's view and not the last click, so a switch turned by hand falls back at
    // the next refresh if the session did not take the change.
    privacy_->setChecked(session_.isPrivacyOn(mac_.id));
}

void MacRow::paintEvent(QPaintEvent*) {
    look::paintRounded(this, radius, look::RoundedFill::quaternary(palette()));
}

HostRow::HostRow(Session& session, HostEntry entry, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->addWidget(look::symbol(hostSymbol, look::symbolSide(this, look::title2), this, MacRow::symbolFrame));
    name_ = nameLabel(entry_.name, this, false);
    row->addWidget(name_, 1);
    auto* pairButton = look::button("Pair…", this);
    row->addWidget(pairButton);
    // The session is caught by reference, the row keeping no member for it, so it must outlive the
    // row.
    connect(pairButton, &QPushButton::clicked, this, [this, &session] {
        const HostEntry shown = entry_;  // The list, and this row with it, may change under the call.
        session.connect(shown);
    });
}

// The "Pair…" button needs no new connection: its handler reads entry_ when clicked, so it uses
// the entry set here.
void HostRow::setEntry(HostEntry entry) {
    entry_ = std::move(entry);
    name_->setText(QString::fromStdString(entry_.name.str()));
    name_->setAccessibleName(name_->text());
}

void HostRow::paintEvent(QPaintEvent*) {
    look::paintRounded(this, radius, look::RoundedFill::quaternary(palette()));
}

}  // namespace mirl
