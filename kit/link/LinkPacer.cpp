#include "kit/link/LinkPacer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirl {
namespace {

/// The encoder gets less than the link carries so that a queue has room to drain.
constexpr double bitrateShareOfSpeed = 0.8;

/// Samples below a millisecond are timer noise, not a real link.
constexpr double smallestRoundTripSeconds = 0.001;
/// Long enough to ride over a brief quiet period, short enough to follow a route that got slower.
constexpr double roundTripWindowSeconds = 15;

/// Past the limit the link is so far behind that the oldest sends tell nothing useful any more.
constexpr std::size_t waitingLimitEntries = 2'000;
constexpr std::size_t waitingDropEntries = 1'000;

/// A delivery rate measured over this span smooths out the receiver's bursts of reports.
constexpr double arrivalWindowSeconds = 1.5;
constexpr double latenessWeight = 0.2;
/// Gives each change time to show in the acknowledgements before the next one.
constexpr double adjustmentIntervalSeconds = 0.25;
/// Below this a delivery rate is mostly the timing of single frames.
constexpr std::uint64_t sampleMinimumBytes = 12'000;
constexpr double shortestSpanSeconds = 0.01;
/// The sampled span counts as loaded once it delivered more than the estimated speed carries in this
/// time: a fall is only believed when the link was really busy.
constexpr double loadSecondsAtSpeed = 0.25;
constexpr double rateSampleWindowSeconds = 3;

constexpr double probeLatenessSeconds = 0.07;
constexpr double backOffLatenessSeconds = 0.15;
constexpr double loadedLatenessSeconds = 0.4;
/// So late that older samples describe a link that no longer exists.
constexpr double newestOnlyLatenessSeconds = 0.8;

constexpr double riseShareOfPeak = 0.9;
constexpr double riseLimitFactor = 3;
constexpr double fallLimitFactor = 0.5;
/// A sender that does not use its bitrate proves nothing about a faster link.
constexpr double probeUseShareOfBitrate = 0.6;
constexpr double probeStepFactor = 1.05;
/// A send rate is measured over at most this span, so a long quiet spell does not dilute it.
constexpr double sendRateSpanLimitSeconds = 1;
/// Lets the speed reach the maximum bitrate and still see headroom above it.
constexpr double speedCeilingFactor = 1.25;

/// Keeps a little more than one round trip in flight so the link never runs dry between frames.
constexpr double holdMarginSeconds = 0.06;
constexpr double holdLatenessLimitSeconds = 0.15;

/// Before the first acknowledgement only a little may be in flight, and not for ever: a receiver that
/// never reports must not stall the stream.
constexpr double startupHoldSeconds = 8;
constexpr std::uint64_t startupHoldBytes = 30'000;

double bits(std::uint64_t bytes) {
    return 8 * static_cast<double>(bytes);
}

}  // namespace

LinkPacer::LinkPacer(double start, double max)
    : maxBitrate_(max), speed_(std::min(start, max) / bitrateShareOfSpeed) {}

double LinkPacer::bitrateAt(double speed) const {
    return std::min(std::max(bitrateShareOfSpeed * speed, minimumBitrate), maxBitrate_);
}

double LinkPacer::bitrate() const {
    return bitrateAt(speed_);
}

double LinkPacer::baseRTT() const {
    return std::min(shortestBefore_, shortest_);
}

void LinkPacer::sent(std::uint64_t bytes, double now) {
    if (waiting_.empty()) {
        // A new burst begins: delivery is measured from here, not across the idle time before it.
        busySince_ = now;
        arrivals_.assign(1, Arrival{now, arrivedBytes_});
    }
    sentBytes_ += bytes;
    const bool full = waiting_.size() >= waitingLimitEntries;
    waiting_.push_back(Sent{sentBytes_, now});
    if (full) waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(waitingDropEntries));
}

void LinkPacer::received(std::uint64_t total, double now) {
    isReporting_ = true;
    arrivedBytes_ = std::max(arrivedBytes_, total);

    arrivals_.push_back(Arrival{now, arrivedBytes_});
    while (arrivals_.size() >= 3 && arrivals_[1].at < now - arrivalWindowSeconds) arrivals_.pop_front();

    // A stale report covers only what it counted itself.
    while (!waiting_.empty() && total >= waiting_.front().end) {
        double delay = now - waiting_.front().at;
        waiting_.pop_front();
        if (!hasPinged_) shortest_ = std::min(std::max(delay, smallestRoundTripSeconds), shortest_);
        double excess = std::max(delay - baseRTT(), 0.0);
        lateness_ += latenessWeight * (excess - lateness_);
    }

    if (now - lastChange_ > adjustmentIntervalSeconds) adjust(now);
}

void LinkPacer::pinged(double rtt, double now) {
    hasPinged_ = true;
    if (now - shortestSince_ > roundTripWindowSeconds) {
        shortestBefore_ = shortest_;
        shortestSince_ = now;
        shortest_ = std::numeric_limits<double>::infinity();
    }
    shortest_ = std::min(std::max(rtt, smallestRoundTripSeconds), shortest_);
}

void LinkPacer::adjust(double now) {
    const double before = speed_;
    const std::uint64_t sentSinceChange = sentBytes_ - sentAtLastChange_;
    const double elapsed = now - lastChange_;
    lastChange_ = now;
    sentAtLastChange_ = sentBytes_;

    std::optional<double> fresh;
    bool loaded = false;
    if (!arrivals_.empty()) {
        const Arrival& first = arrivals_.front();
        const std::uint64_t delivered = arrivedBytes_ - first.total;
        double span = now - first.at;
        if (delivered > sampleMinimumBytes) {
            // A burst that began inside the span waited one round trip for its first report. Without a
            // known round trip there is nothing to take off: taking off infinity would make any sample
            // look as fast as the shortest span allows.
            if (busySince_ >= first.at && std::isfinite(baseRTT())) span -= baseRTT();
            fresh = bits(delivered) / std::max(span, shortestSpanSeconds);
            recent_.push_back(RateSample{now, *fresh});
        }
        loaded = bits(delivered) > loadSecondsAtSpeed * before || lateness_ > loadedLatenessSeconds;
    }

    while (!recent_.empty() && recent_.front().at < now - rateSampleWindowSeconds) recent_.pop_front();

    std::optional<double> peak;
    if (lateness_ > newestOnlyLatenessSeconds) {
        peak = fresh;
    } else if (!recent_.empty()) {
        peak = std::ranges::max(recent_, {}, &RateSample::speed).speed;
    }

    double next = before;
    if (peak && riseShareOfPeak * *peak > before) {
        next = std::min(riseLimitFactor * before, riseShareOfPeak * *peak);
    } else if (lateness_ > backOffLatenessSeconds) {
        if (fresh && peak && loaded) next = std::min(std::max(*peak, fallLimitFactor * before), before);
    } else {
        double sendRate = bits(sentSinceChange) / std::min(elapsed, sendRateSpanLimitSeconds);
        if (lateness_ < probeLatenessSeconds && sendRate > probeUseShareOfBitrate * bitrateAt(before)) {
            next = probeStepFactor * before;
        }
    }

    speed_ = std::min(std::max(next, minimumBitrate), speedCeilingFactor * maxBitrate_);
}

bool LinkPacer::shouldHold(double now) const {
    if (waiting_.empty()) return false;
    if (isReporting_ && std::isfinite(baseRTT())) {
        const std::uint64_t unacknowledged = sentBytes_ - std::min(sentBytes_, arrivedBytes_);
        const double allowedSeconds =
            baseRTT() + holdMarginSeconds + std::min(lateness_, holdLatenessLimitSeconds);
        return bits(unacknowledged) > allowedSeconds * speed_;
    }
    return now - waiting_.front().at < startupHoldSeconds && sentBytes_ > startupHoldBytes &&
           arrivedBytes_ == 0;
}

}  // namespace mirl
