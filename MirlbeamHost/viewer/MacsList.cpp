/*
 * Lays out the hosts page once and then keeps it in step with the session's model. The constructor
 * builds the fixed parts, fills them from the model and registers an observer, which sends trouble
 * and errors to their own labels and a change of either host list to refresh. That matches the
 * listed hosts with the widgets in items_, reusing, making or dropping cards and rows, then puts
 * them back in order and renews the Tab order. Clicks go to the session, and their results return
 * through the observer.
 */
#include "MirlbeamHost/viewer/MacsList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "MirlbeamHost/viewer/MacRow.h"
#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

constexpr int troubleInset = 12;
constexpr int troubleSpacing = 4;
constexpr double troubleRadius = 10;
constexpr float troubleAlpha = 0.12F;
constexpr int addressSpacing = 6;
/// Where the cards and rows begin in the page's column: after the heading, the trouble box, the
/// problem line and the searching line.
constexpr int firstItem = 4;

QLabel* named(QLabel* label) {
    label->setAccessibleName(label->text());
    return label;
}

}  // namespace

std::vector<PairedMac> MacsList::pairedHosts(const SessionModel& model,
                                             const std::optional<std::string>& own) {
    std::vector<PairedMac> out;
    // With no own id the comparison is true for every host, so none is left out.
    for (const auto& mac : model.paired.all())
        if (mac.id != own) out.push_back(mac);
    return out;
}

std::vector<HostEntry> MacsList::nearbyHosts(const SessionModel& model,
                                             const std::optional<std::string>& own) {
    std::vector<HostEntry> out;
    for (const auto& entry : model.hosts) {
        // An entry that carries no host id cannot be matched with a paired host or this computer,
        // so it is listed.
        if (entry.hostID && (model.paired.mac(entry.hostID) || entry.hostID == own)) continue;
        out.push_back(entry);
    }
    return out;
}

MacsList::MacsList(Session& session, std::optional<std::string> ownHostID, QWidget* parent)
    : QWidget(parent), session_(session), ownHostID_(std::move(ownHostID)) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(maxWidth);
    centring->addStretch();
    centring->addWidget(content, 1);
    centring->addStretch();
    scroll->setWidget(canvas);

    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(inset, inset, inset, inset);
    column_->setSpacing(spacing);
    column_->addWidget(
        named(plainLabel("Your Macs", content, {.pointDelta = look::largeTitle, .bold = true})));

    trouble_ = new look::RoundedFill(
        troubleRadius,
        [](const QPalette&) {
            QColor c = look::colour(look::caution);
            c.setAlphaF(troubleAlpha);
            return c;
        },
        content);
    auto* troubleColumn = new QVBoxLayout(trouble_);
    troubleColumn->setContentsMargins(troubleInset, troubleInset, troubleInset, troubleInset);
    troubleColumn->setSpacing(troubleSpacing);
    troubleTitle_ = plainLabel({}, trouble_, {.bold = true});
    troubleAdvice_ = plainLabel({}, trouble_, {.secondary = true});
    troubleColumn->addWidget(troubleTitle_);
    troubleColumn->addWidget(troubleAdvice_);
    column_->addWidget(trouble_);

    problem_ = plainLabel({}, content);
    look::tintText(problem_, look::problem);
    column_->addWidget(problem_);
    looking_ = named(plainLabel(lookingText, content, {.secondary = true}));
    column_->addWidget(looking_);
    // Not in the column yet: refresh inserts it above the nearby rows when there are some.
    nearbyHeading_ = named(plainLabel("On This Network", content, {.bold = true, .secondary = true}));

    auto* addressSection = new QWidget(content);
    auto* addressColumn = new QVBoxLayout(addressSection);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(addressSpacing);
    addressColumn->addWidget(
        named(plainLabel("Somewhere Else", addressSection, {.bold = true, .secondary = true})));
    auto* addressRow = new QHBoxLayout;
    address_ = new QLineEdit(addressSection);
    address_->setPlaceholderText("Tailscale address, like 100.101.102.103");
    address_->setAccessibleName(address_->placeholderText());
    address_->setClearButtonEnabled(false);
    connect_ = look::button("Connect", addressSection);
    addressRow->addWidget(address_, 1);
    addressRow->addWidget(connect_);
    addressColumn->addLayout(addressRow);
    column_->addWidget(addressSection);
    column_->addStretch();

    auto updateButton = [this] { connect_->setEnabled(!address_->text().isEmpty()); };
    connect(address_, &QLineEdit::textChanged, this, updateButton);
    connect(address_, &QLineEdit::returnPressed, this, [this] { connectToAddress(); });
    connect(connect_, &QPushButton::clicked, this, [this] { connectToAddress(); });
    // textChanged has not fired for the empty field, so the button is first disabled here.
    updateButton();

    showTrouble();
    showProblem();
    refresh();
    // Registered last, when every widget the handlers touch exists.
    observer_ = session.observe([this](Session::Property property) {
        using P = Session::Property;
        if (property == P::trouble) showTrouble();
        if (property == P::lastError) showProblem();
        if (property == P::paired || property == P::hosts) refresh();
    });
}

MacsList::~MacsList() {
    session_.unobserve(observer_);
}

void MacsList::connectToAddress() {
    session_.connectToAddress(address_->text().toStdString());
}

void MacsList::showTrouble() {
    const auto& trouble = session_.model().trouble;
    trouble_->setVisible(trouble.has_value());
    if (!trouble) return;
    troubleTitle_->setText(QString::fromStdString(trouble->title.str()));
    troubleAdvice_->setText(QString::fromStdString(trouble->advice.str()));
    named(troubleTitle_);
    named(troubleAdvice_);
}

void MacsList::showProblem() {
    const auto& text = session_.model().lastError;
    problem_->setVisible(text.has_value());
    problem_->setText(text ? QString::fromStdString(text->str()) : QString());
    // Renewed even when the text is empty, so no old message stays as the accessible name.
    named(problem_);
}

// Compares by key: take moves a widget still wanted out of items_, so what the loops leave there
// belongs to hosts no longer listed. Say items_ holds a and b and the model lists b and c: b is
// reused, c is made and a is deleted.
void MacsList::refresh() {
    const auto& model = session_.model();
    const auto macs = pairedHosts(model, ownHostID_);
    const auto nearby = nearbyHosts(model, ownHostID_);
    looking_->setVisible(macs.empty() && nearby.empty());

    auto* content = column_->parentWidget();
    std::map<std::string, QWidget*> kept;
    std::vector<QWidget*> order;
    auto take = [&](const std::string& key) -> QWidget* {
        auto found = items_.find(key);
        if (found == items_.end()) return nullptr;
        QWidget* widget = found->second;
        items_.erase(found);
        return widget;
    };
    for (const auto& mac : macs) {
        const std::string key = "mac:" + mac.id;
        // The cast holds because only cards are stored under "mac:" keys and only rows under
        // "host:". For a repeated id the first pass has already emptied the slot, so take gives
        // null and no widget is lost.
        auto* card = static_cast<MacRow*>(take(key));
        if (kept.contains(key)) continue;  // A repeated id shows once.
        if (card)
            card->setMac(mac);
        else
            card = new MacRow(session_, mac, content);
        kept[key] = card;
        order.push_back(card);
    }
    if (!nearby.empty()) order.push_back(nearbyHeading_);
    nearbyHeading_->setVisible(!nearby.empty());
    for (const auto& entry : nearby) {
        // The prefix differs from a card's, so a host that becomes paired loses its row and gets a
        // new card, rather than having its row cast to one.
        const std::string key = "host:" + entry.id;
        auto* row = static_cast<HostRow*>(take(key));
        if (kept.contains(key)) continue;
        if (row)
            row->setEntry(entry);
        else
            row = new HostRow(session_, entry, content);
        kept[key] = row;
        order.push_back(row);
    }
    // What is no longer listed goes once the handler that may have asked for this has returned.
    for (auto& [key, widget] : items_) {
        // Deletion waits for the event loop, so the widget is hidden and out of the layout at
        // once.
        widget->hide();
        column_->removeWidget(widget);
        widget->deleteLater();
    }
    items_ = std::move(kept);

    // Removing all of them first makes the indexes below plain: two cards, the heading and one row
    // go in at 4, 5, 6 and 7, and the address section follows. For a widget just made, not yet in
    // the layout, the removal does nothing.
    for (auto* widget : order) column_->removeWidget(widget);
    int at = firstItem;
    for (auto* widget : order) {
        column_->insertWidget(at++, widget);
        // A child made after its parent was shown stays hidden until it is shown itself.
        widget->show();
    }
    keepTabOrder(order);
}

void MacsList::keepTabOrder(const std::vector<QWidget*>& items) {
    // Tab goes down the page as it reads, also through cards made after the field below them.
    std::vector<QWidget*> chain;
    // The test is of the Tab bit, so StrongFocus passes and ClickFocus does not; the heading has
    // no children and adds nothing.
    for (auto* item : items)
        for (auto* child : item->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) chain.push_back(child);
    chain.push_back(address_);
    chain.push_back(connect_);
    // Each pair links on from the last, so they must run from the top down; with no items the
    // field and button still make one pair.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace mirl
