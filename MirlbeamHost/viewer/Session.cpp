#include "MirlbeamHost/viewer/Session.h"

#include <algorithm>
#include <cmath>

#include "MirlbeamHost/viewer/SessionLink.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {

Session::Session(Services services)
    : s_(std::move(services)), video_(s_.main, s_.decoders, s_.decode), iconCache_(s_.iconFolder) {
    auto now = s_.main.clock().now();
    m_.lastAnswer = now;
    m_.nearbySettles = now + settleTime;
    m_.paired = PairedMacs::load(s_.supportFolder);

    stallWatch_ = RepeatingTimer(s_.watch, stallWatchInterval, [this] { watchStall(); });
    startBrowsing();
    s_.path.start(s_.net, [this, alive = std::weak_ptr(alive_), &main = s_.main](bool isUsable) {
        main.async([this, alive, isUsable] {
            if (alive.lock()) pathChanged(isUsable);
        });
    });
    s_.keyboard.watch([this, alive = std::weak_ptr(alive_)] {
        if (alive.lock()) keyboardChanged();
    });
    m_.hasKeyboard = s_.keyboard.hasKeyboard();

    // The host used most recently becomes the current one; on equal times the earlier entry wins.
    const PairedMac* latest = nullptr;
    for (const auto& mac : m_.paired.all())
        if (!latest ||
            mac.lastSeen.value_or(ReferenceTime{-1e300}) > latest->lastSeen.value_or(ReferenceTime{-1e300}))
            latest = &mac;
    if (latest) selectHost(latest->id);
}

Session::~Session() {
    s_.keyboard.watch(nullptr);
    stallWatch_.cancel();
    if (link_) dropConnection();
    // A probe or a connection's work that runs now must finish before the session and its picture go.
    if (!s_.watch.isCurrent()) s_.watch.sync([] {});
    if (!s_.net.isCurrent()) s_.net.sync([] {});
}

int Session::observe(Observer observer) {
    observers_.emplace(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void Session::unobserve(int number) {
    observers_.erase(number);
}

void Session::announce(Property property) {
    MIRL_ASSERT_ON(s_.main);  // Every change of the model passes here.
    // An observer may add or remove observers; those it removes are not told.
    auto numbers = std::vector<int>();
    for (const auto& [n, o] : observers_) numbers.push_back(n);
    for (int n : numbers)
        if (auto it = observers_.find(n); it != observers_.end()) it->second(property);
}

void Session::setTabs(std::vector<MirlTab> tabs) {
    m_.tabs = std::move(tabs);
    announce(Property::tabs);
}

void Session::setActiveTabID(std::optional<TabID> id) {
    set(m_.activeTabID, id, Property::activeTabID);
}

bool Session::savePaired(PairedMac mac) {
    bool saved = m_.paired.update(std::move(mac));
    announce(Property::paired);
    return saved;
}

const MirlTab* Session::activeTab() const {
    if (!m_.activeTabID) return nullptr;
    auto it = std::find_if(m_.tabs.begin(), m_.tabs.end(),
                           [&](const MirlTab& t) { return t.id == *m_.activeTabID; });
    return it == m_.tabs.end() ? nullptr : &*it;
}

void Session::onMainWhileCurrent(const std::shared_ptr<Link>& link,
                                 std::function<void(const std::shared_ptr<Link>&)> task) {
    s_.main.async([this, alive = std::weak_ptr(alive_), weak = std::weak_ptr(link), task = std::move(task)] {
        if (!alive.lock()) return;
        auto current = weak.lock();
        if (isCurrent(current)) task(current);
        releaseOnNet(std::move(current));
    });
}

void Session::releaseOnNet(std::shared_ptr<Link> link) {
    if (link) s_.net.async([link = std::move(link)] {});
}

void Session::dropConnection() {
    if (!link_) return;
    link_->isCurrent = false;
    link_->connection->connection().cancel();
    // The connection's last reports come on its own queue; let it go there.
    releaseOnNet(std::move(link_));
    link_ = nullptr;
    announce(Property::connection);
}

void Session::send(const Message& message) {
    if (link_) link_->connection->send(message);
}

// Reactions to writes.

namespace {

/// A view's size as the model takes it: a size that is not a real, non-negative one counts as none.
Size usable(Size size) {
    auto fine = [](double v) { return std::isfinite(v) && v >= 0 && v <= Session::maxViewSide; };
    return fine(size.width) && fine(size.height) ? size : Size{};
}

}  // namespace

void Session::viewSizeReported(Size size) {
    // The size before any fit is kept too, so that a tab switched to keeps the view's size.
    setFullMirlSize(size);
    setMirlSize(size);
}

void Session::setMirlSize(Size size) {
    if (set(m_.mirlSize, usable(size), Property::mirlSize)) sendViewport();
}

void Session::setFullMirlSize(Size size) {
    set(m_.fullMirlSize, usable(size), Property::fullMirlSize);
    if (!m_.phase.is<Phase::Streaming>()) setMirlSize(m_.fullMirlSize);
}

void Session::setFit(Fit fit) {
    if (!set(m_.fit, fit, Property::fit) || m_.isPreparing) return;
    s_.defaults.setString("fit." + m_.currentBundleID.value_or(Text()).str(), rawValue(fit));
    sendViewport();
}

void Session::setTyping(bool on) {
    if (!set(m_.isTyping, on, Property::isTyping)) return;
    set(m_.caret, std::nullopt, Property::caret);
    set(m_.justSent, std::string(), Property::justSent);
    auto* tab = activeTab();
    if (!(tab && tab->isTerminal())) send(msg::Typing{on});
}

void Session::countCaretMove() {
    ++m_.caretMoves;
    announce(Property::caretMoves);
}

void Session::sendViewport() {
    if (!link_) return;
    double factor = scale(m_.fit);
    send(msg::Viewport{float(m_.mirlSize.width * factor), float(m_.mirlSize.height * factor)});
}

void Session::keyboardChanged() {
    bool had = m_.hasKeyboard;
    set(m_.hasKeyboard, s_.keyboard.hasKeyboard(), Property::hasKeyboard);
    if (had && !m_.hasKeyboard && m_.isTyping) setTyping(false);
}

}  // namespace mirl
