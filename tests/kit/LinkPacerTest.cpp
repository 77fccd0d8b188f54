#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <utility>

#include "kit/link/LinkPacer.h"

namespace mirl {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
/// A clock reading like the system's uptime: well past the first round-trip window.
constexpr double t0 = 1000;

TEST(LinkPacer, StartsFromTheSmallerOfItsRates) {
    struct Case {
        double start, max, speed, bitrate;
    };
    for (auto c :
         {Case{2e6, 24e6, 2.5e6, 2e6}, Case{100'000, 24e6, 125'000, 250'000}, Case{30e6, 24e6, 30e6, 24e6}}) {
        SCOPED_TRACE(c.start);
        LinkPacer pacer(c.start, c.max);
        EXPECT_DOUBLE_EQ(pacer.speed(), c.speed);
        EXPECT_DOUBLE_EQ(pacer.bitrate(), c.bitrate);
        EXPECT_EQ(pacer.baseRTT(), infinity);
        EXPECT_FALSE(pacer.shouldHold(t0));
    }
    EXPECT_EQ(LinkPacer::minimumBitrate, 250'000);
}

TEST(LinkPacer, HoldsBeforeTheFirstReportOnlyPastABudgetAndForAWhile) {
    LinkPacer pacer(2e6, 24e6);
    pacer.sent(20'000, t0);
    pacer.sent(10'000, t0 + 1);
    EXPECT_FALSE(pacer.shouldHold(t0 + 1));
    pacer.sent(1, t0 + 2);
    EXPECT_TRUE(pacer.shouldHold(t0 + 2));
    EXPECT_TRUE(pacer.shouldHold(t0 + 7.9));
    // A receiver that never reports must not stall the stream for good.
    EXPECT_FALSE(pacer.shouldHold(t0 + 8));

    // A report of nothing received yet, with no round trip known, keeps the start-up rule.
    pacer.received(0, t0 + 3);
    EXPECT_TRUE(pacer.shouldHold(t0 + 3));
    // Once anything has arrived it does not, though no send is covered yet.
    pacer.received(5'000, t0 + 3.1);
    EXPECT_FALSE(pacer.shouldHold(t0 + 3.1));
}

TEST(LinkPacer, HoldsWhenMoreIsInFlightThanTheLinkCarriesInARoundTripAndAMargin) {
    LinkPacer pacer(8e6, 24e6);
    pacer.pinged(0.04, t0);
    pacer.sent(1'000, t0);
    pacer.received(1'000, t0 + 0.04);
    ASSERT_DOUBLE_EQ(pacer.speed(), 10e6);
    ASSERT_EQ(pacer.lateness(), 0);

    // (0.04 + 0.06) s at 10 Mbit/s: 125,000 bytes may be in flight.
    pacer.sent(124'000, t0 + 0.1);
    EXPECT_FALSE(pacer.shouldHold(t0 + 0.1));
    pacer.sent(2'000, t0 + 0.11);
    EXPECT_TRUE(pacer.shouldHold(t0 + 0.11));
    // A report inside the first frame lowers what is in flight though it covers no send.
    pacer.received(10'000, t0 + 0.12);
    EXPECT_FALSE(pacer.shouldHold(t0 + 0.12));
    EXPECT_EQ(pacer.waitingCount(), 2u);
    // A stale, lower total does not put bytes back in flight.
    pacer.sent(8'000, t0 + 0.13);
    pacer.received(5'000, t0 + 0.14);
    EXPECT_FALSE(pacer.shouldHold(t0 + 0.14));
    pacer.sent(2'000, t0 + 0.15);
    EXPECT_TRUE(pacer.shouldHold(t0 + 0.15));

    pacer.received(137'000, t0 + 0.2);
    EXPECT_EQ(pacer.waitingCount(), 0u);
    EXPECT_FALSE(pacer.shouldHold(t0 + 0.2));
}

TEST(LinkPacer, ReportDelaysSetTheBaseRoundTripOnlyUntilTheFirstPing) {
    LinkPacer pacer(2e6, 24e6);
    pacer.sent(1'000, t0);
    pacer.received(1'000, t0 + 0.05);
    EXPECT_NEAR(pacer.baseRTT(), 0.05, 1e-9);
    pacer.sent(1'000, t0 + 1);
    pacer.received(2'000, t0 + 1.03);
    EXPECT_NEAR(pacer.baseRTT(), 0.03, 1e-9);

    // The first ping opens a window; what the reports found moves to the previous one.
    pacer.pinged(0.08, t0 + 2);
    EXPECT_NEAR(pacer.baseRTT(), 0.03, 1e-9);
    pacer.sent(1'000, t0 + 3);
    pacer.received(3'000, t0 + 3.01);
    EXPECT_NEAR(pacer.baseRTT(), 0.03, 1e-9);

    // Each ping more than 15 s after its window opened starts the next one with its own round trip.
    pacer.pinged(0.2, t0 + 17.5);
    EXPECT_NEAR(pacer.baseRTT(), 0.08, 1e-9);
    pacer.pinged(0, t0 + 18);
    EXPECT_DOUBLE_EQ(pacer.baseRTT(), 0.001);
    pacer.pinged(0.3, t0 + 33);
    EXPECT_DOUBLE_EQ(pacer.baseRTT(), 0.001);
    // Exactly 15 s on is still the same window.
    pacer.pinged(0.4, t0 + 48);
    EXPECT_DOUBLE_EQ(pacer.baseRTT(), 0.001);
    pacer.pinged(0.5, t0 + 48.5);
    EXPECT_DOUBLE_EQ(pacer.baseRTT(), 0.3);
}

TEST(LinkPacer, DropsTheOldestThousandSendsPastTwoThousand) {
    LinkPacer pacer(2e6, 24e6);
    for (int i = 0; i < 1'999; ++i) pacer.sent(100, t0 + 0.01 * i);
    EXPECT_EQ(pacer.waitingCount(), 1'999u);
    pacer.sent(100, t0 + 20);
    EXPECT_EQ(pacer.waitingCount(), 2'000u);
    pacer.sent(100, t0 + 20.01);
    EXPECT_EQ(pacer.waitingCount(), 1'001u);

    // The dropped sends are never acknowledged: a report that covers only them removes nothing.
    pacer.received(100'000, t0 + 20.5);
    EXPECT_EQ(pacer.waitingCount(), 1'001u);
    pacer.received(100'100, t0 + 20.6);
    EXPECT_EQ(pacer.waitingCount(), 1'000u);
}

TEST(LinkPacer, RisesAtMostThreefoldOncePerQuarterSecondUpToTheCeiling) {
    LinkPacer pacer(2e6, 24e6);
    pacer.pinged(0.01, t0);
    // Each 100,000-byte frame is reported 20 ms after it left: a link far faster than the speed.
    std::uint64_t total = 0;
    auto frame = [&](double at) {
        total += 100'000;
        pacer.sent(100'000, at);
        pacer.received(total, at + 0.02);
    };
    frame(t0);
    EXPECT_DOUBLE_EQ(pacer.speed(), 7.5e6);
    frame(t0 + 0.1);
    frame(t0 + 0.2);
    EXPECT_DOUBLE_EQ(pacer.speed(), 7.5e6);
    frame(t0 + 0.3);
    EXPECT_DOUBLE_EQ(pacer.speed(), 22.5e6);
    frame(t0 + 0.6);
    EXPECT_DOUBLE_EQ(pacer.speed(), 30e6);
    EXPECT_DOUBLE_EQ(pacer.bitrate(), 24e6);
}

TEST(LinkPacer, RaisesAStartBelowTheFloorAtTheFirstAdjustment) {
    LinkPacer pacer(100'000, 24e6);
    pacer.sent(1'000, t0);
    pacer.received(1'000, t0 + 0.05);
    EXPECT_DOUBLE_EQ(pacer.speed(), LinkPacer::minimumBitrate);
}

TEST(LinkPacer, BacksOffToTheDeliveredRateWhenReportsComeLate) {
    LinkPacer pacer(8e6, 24e6);
    pacer.pinged(0.01, t0);
    std::uint64_t total = 0;
    auto frame = [&](std::uint64_t bytes, double at, double delay) {
        total += bytes;
        pacer.sent(bytes, at);
        pacer.received(total, at + delay);
    };

    // 3 s late: loaded by lateness alone, and the delivered rate is tiny, so the speed only halves.
    frame(20'000, t0, 3.01);
    EXPECT_NEAR(pacer.lateness(), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(pacer.speed(), 5e6);
    // Late again, but too little was delivered for a fresh sample: nothing to fall to.
    frame(5'000, t0 + 3.5, 0.51);
    EXPECT_DOUBLE_EQ(pacer.speed(), 5e6);
    frame(20'000, t0 + 4, 0.51);
    EXPECT_DOUBLE_EQ(pacer.speed(), 2.5e6);
    // 250,000 bytes delivered in the second after the base round trip: 2 Mbit/s, within one halving.
    frame(250'000, t0 + 5, 1.01);
    EXPECT_NEAR(pacer.speed(), 2e6, 1);
    // So late that only the newest sample counts, not the 2 Mbit/s of a second ago.
    frame(20'000, t0 + 6.1, 1.51);
    ASSERT_GT(pacer.lateness(), 0.8);
    EXPECT_NEAR(pacer.speed(), 1e6, 1);

    // However late the reports, the in-flight allowance grows by at most 0.15 s:
    // (0.01 + 0.06 + 0.15) s at 1 Mbit/s is 27,500 bytes.
    pacer.sent(27'000, t0 + 11);
    EXPECT_FALSE(pacer.shouldHold(t0 + 11));
    pacer.sent(1'000, t0 + 11);
    EXPECT_TRUE(pacer.shouldHold(t0 + 11));
}

TEST(LinkPacer, MeasuresTheSendRateOverAtMostASecond) {
    LinkPacer pacer(8e6, 24e6);
    pacer.pinged(0.01, t0);
    pacer.sent(1'000, t0);
    pacer.received(1'000, t0 + 0.01);
    ASSERT_DOUBLE_EQ(pacer.speed(), 10e6);
    // After a quiet spell a burst of 5.6 Mbit goes out; the first report covers only its small head, so
    // there is no delivery sample, but the sender now uses more than 60 % of its 8 Mbit/s.
    pacer.sent(1'000, t0 + 1.5);
    pacer.sent(700'000, t0 + 1.505);
    pacer.received(2'000, t0 + 1.52);
    EXPECT_DOUBLE_EQ(pacer.speed(), 10.5e6);
}

TEST(LinkPacer, TakesNoRoundTripOffADeliverySpanBeforeOneIsKnown) {
    LinkPacer pacer(2e6, 24e6);
    // A report inside the first frame acknowledges no send, so no round trip is known yet: the
    // 15,000 bytes took 0.1 s, 1.2 Mbit/s, which is no reason to rise.
    pacer.sent(20'000, t0);
    pacer.received(15'000, t0 + 0.1);
    ASSERT_EQ(pacer.baseRTT(), infinity);
    EXPECT_DOUBLE_EQ(pacer.speed(), 2.5e6);
}

/// A bottleneck of fixed rate with a fixed delay each way. Reports and pings queue behind the frames.
struct SimulatedLink {
    double bitsPerSecond;
    double oneWaySeconds;
    double freeAt = 0;  ///< When the bottleneck has passed on all it holds.

    /// When the report of a frame sent at `now` reaches the sender.
    double carry(std::uint64_t bytes, double now) {
        freeAt = std::max(freeAt, now) + 8 * double(bytes) / bitsPerSecond;
        return freeAt + 2 * oneWaySeconds;
    }
    double roundTrip(double now) const { return std::max(freeAt, now) - now + 2 * oneWaySeconds; }
};

/// A sender of 30 frames a second that skips a frame when told to hold, and pings once a second.
struct Stream {
    using FrameBytes = std::function<std::uint64_t(const LinkPacer&)>;

    Stream(LinkPacer p, SimulatedLink l, FrameBytes f) : pacer(p), link(l), frameBytes(std::move(f)) {}

    LinkPacer pacer;
    SimulatedLink link;
    FrameBytes frameBytes;

    double now = t0;
    double nextFrame = t0;
    double nextPing = t0;
    std::uint64_t total = 0;
    std::deque<std::pair<double, std::uint64_t>> reports;  // (arrives at, total received)
    std::deque<std::pair<double, double>> answers;         // (arrives at, round trip)

    double lowestSpeed = infinity, highestSpeed = 0, longestDelay = 0;

    void resetRecord() { lowestSpeed = infinity, highestSpeed = 0, longestDelay = 0; }

    void runFor(double seconds) {
        const double end = now + seconds;
        for (;;) {
            double reportAt = reports.empty() ? infinity : reports.front().first;
            double answerAt = answers.empty() ? infinity : answers.front().first;
            now = std::min({nextFrame, nextPing, reportAt, answerAt});
            if (now > end) break;
            if (now == reportAt) {
                pacer.received(reports.front().second, now);
                reports.pop_front();
            } else if (now == answerAt) {
                pacer.pinged(answers.front().second, now);
                answers.pop_front();
            } else if (now == nextPing) {
                double rtt = link.roundTrip(now);
                answers.emplace_back(now + rtt, rtt);
                nextPing += 1;
            } else {
                if (!pacer.shouldHold(now)) {
                    std::uint64_t bytes = frameBytes(pacer);
                    total += bytes;
                    pacer.sent(bytes, now);
                    double at = link.carry(bytes, now);
                    reports.emplace_back(at, total);
                    longestDelay = std::max(longestDelay, at - now);
                }
                nextFrame += 1.0 / 30;
            }
            lowestSpeed = std::min(lowestSpeed, pacer.speed());
            highestSpeed = std::max(highestSpeed, pacer.speed());
        }
        now = end;
    }
};

std::uint64_t followTheBitrate(const LinkPacer& pacer) {
    return std::uint64_t(pacer.bitrate() / 8 / 30);
}

TEST(LinkPacer, SettlesNearTheLinkRateAndBacksOffWhenItSlows) {
    // Starts far too fast for a 5 Mbit/s link with 40 ms of round trip.
    Stream stream(LinkPacer(24e6, 24e6), SimulatedLink{5e6, 0.02}, followTheBitrate);
    auto expectSettledNear = [&](double linkRate) {
        SCOPED_TRACE(linkRate);
        stream.resetRecord();
        std::uint64_t before = stream.total;
        stream.runFor(10);
        EXPECT_GE(stream.lowestSpeed, 0.9 * linkRate);
        EXPECT_LE(stream.highestSpeed, 1.6 * linkRate);
        // Holding keeps the queue short, and the encoder still fills most of the link.
        EXPECT_LT(stream.longestDelay, 0.5);
        EXPECT_GT(8 * double(stream.total - before) / 10, 0.7 * linkRate);
    };

    stream.runFor(20);
    expectSettledNear(5e6);

    stream.link.bitsPerSecond = 2e6;
    stream.runFor(6);
    expectSettledNear(2e6);
}

TEST(LinkPacer, ProbesUpwardsOnlyWhileTheSenderUsesItsBitrate) {
    // A link of 8 Mbit/s and a sender at a fixed rate, both below the starting speed of 10 Mbit/s. The
    // speed grows by 5 % per adjustment until the sender no longer uses 60 % of the bitrate.
    struct Case {
        double sendRate, speed;
    };
    for (auto c : {Case{6e6, 10e6 * std::pow(1.05, 5)}, Case{2e6, 10e6}}) {
        SCOPED_TRACE(c.sendRate);
        Stream stream(LinkPacer(8e6, 24e6), SimulatedLink{8e6, 0.005},
                      [&](const LinkPacer&) { return std::uint64_t(c.sendRate / 8 / 30); });
        stream.runFor(20);
        EXPECT_NEAR(stream.pacer.speed(), c.speed, 1);
        EXPECT_NEAR(stream.highestSpeed, c.speed, 1);
    }
}

}  // namespace
}  // namespace mirl
