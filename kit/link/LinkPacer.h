#pragma once
// Estimates, for the sender of a video stream, how fast the link to the receiver really is: it gives the
// encoder its target bitrate and tells the sender when too much is still unacknowledged to send more.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

namespace mirl {

/// Learns from what its owner feeds it: every video frame handed to the connection, every acknowledged
/// total from the receiver and every measured ping round trip. It sends nothing, owns no timer and reads
/// no clock; every time is seconds on one monotonic clock chosen by the owner.
///
/// Rates are bits per second. Byte counts are cumulative totals since the pacer was made, and the
/// sender's counts and the receiver's totals count the same bytes: those of the encoded frames.
///
/// A plain value, used by one owner on one queue. Every call does bounded work.
class LinkPacer {
  public:
    /// The floor of the bitrate, and of the speed once it has been adjusted.
    static constexpr double minimumBitrate = 250'000;

    /// Starts with a bitrate of min(`start`, `max`) (but at least the floor); `max` bounds it for good.
    LinkPacer(double start, double max);

    /// One frame of `bytes` handed to the connection at `now`.
    void sent(std::uint64_t bytes, double now);
    /// The receiver reports having taken in `total` bytes so far. May adjust the speed, at most every
    /// quarter second.
    void received(std::uint64_t total, double now);
    /// A ping answered after `rtt` seconds. From the first ping on, only pings set the base round trip.
    void pinged(double rtt, double now);

    /// Whether the sender should hold back its next frame.
    bool shouldHold(double now) const;

    /// The encoder's target: a share of the speed, within the floor and the maximum.
    double bitrate() const;
    /// The smallest round trip of the current window and the one before it; +infinity until one is known.
    double baseRTT() const;
    /// The estimated link speed.
    double speed() const { return speed_; }
    /// How much later than the base round trip acknowledgements arrive, smoothed.
    double lateness() const { return lateness_; }
    /// Sends not yet covered by an acknowledgement, and not dropped for age.
    std::size_t waitingCount() const { return waiting_.size(); }

  private:
    /// One send; an acknowledged total that reaches its `end` covers it.
    struct Sent {
        std::uint64_t end;  ///< The total sent just after this send.
        double at;
    };
    struct Arrival {
        double at;
        std::uint64_t total;
    };
    struct RateSample {
        double at;
        double speed;
    };

    void adjust(double now);
    double bitrateAt(double speed) const;

    double maxBitrate_;
    double speed_;
    std::deque<Sent> waiting_;
    std::uint64_t sentBytes_ = 0;
    std::uint64_t arrivedBytes_ = 0;
    bool isReporting_ = false;
    double shortest_ = std::numeric_limits<double>::infinity();
    double shortestBefore_ = std::numeric_limits<double>::infinity();
    double shortestSince_ = 0;
    bool hasPinged_ = false;
    double lateness_ = 0;
    std::deque<Arrival> arrivals_;
    double busySince_ = 0;
    std::deque<RateSample> recent_;
    double lastChange_ = 0;
    std::uint64_t sentAtLastChange_ = 0;
};

}  // namespace mirl
