// The viewer's own pings while connected: the shortest of the last three round trips is the link's
// delay; the link is slow while all of them took 120 ms or more and silent when answers stop.

#include <algorithm>

#include "MirlbeamHost/viewer/SessionLink.h"
#include "kit/base/Log.h"

namespace mirl {

void Session::startPinging(const std::shared_ptr<Link>& link) {
    // Each round holds the attempt weakly and ends by itself once it is no longer the current one.
    std::weak_ptr<Link> weak = link;
    auto round = std::make_shared<std::function<void()>>();
    *round = [this, alive = std::weak_ptr(alive_), weak, next = std::weak_ptr(round)] {
        if (!alive.lock()) return;
        auto l = weak.lock();
        if (!isCurrent(l)) return releaseOnNet(std::move(l));
        if (m_.milliseconds && s_.main.clock().now() - m_.lastAnswer > silenceLimit)
            set(m_.linkState, LinkState::silent, Property::linkState);
        s_.net.async([this, l = std::move(l)] {
            if (l->isCurrent) sendPing(*l);
        });
        if (auto again = next.lock()) s_.main.after(pingInterval, [again] { (*again)(); });
    };
    // The loop keeps itself: each timed task holds the round that runs it.
    s_.main.async([round] { (*round)(); });
}

void Session::sendPing(Link& link) {
    // Network queue. Viewer ids keep bit 31 set, so that the host tells them from its own.
    auto& pings = link.pings;
    pings.count = pings.count == 0xFFFFFFFF ? clientPingBit : pings.count + 1;
    if (pings.sent.size() > pendingPingLimit) pings.sent.clear();
    pings.sent[pings.count] = s_.net.clock().uptime();
    link.connection->send(msg::Ping{pings.count});
}

void Session::pingAnswered(std::int64_t milliseconds) {
    set(m_.lastAnswer, s_.main.clock().now(), Property::lastAnswer);
    if (milliseconds >= slowTripMilliseconds) log("session").info("lag: ping {} ms", milliseconds);
    auto trips = m_.trips;
    trips.push_back(milliseconds);
    if (trips.size() > keptTrips) trips.erase(trips.begin(), trips.end() - keptTrips);
    auto best = *std::min_element(trips.begin(), trips.end());
    set(m_.trips, std::move(trips), Property::trips);
    set(m_.milliseconds, std::optional(best), Property::milliseconds);
    set(m_.linkState, best >= slowTripMilliseconds ? LinkState::slow : LinkState::live, Property::linkState);
}

}  // namespace mirl
