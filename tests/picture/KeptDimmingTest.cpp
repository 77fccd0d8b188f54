// Keeping dimmed screens dim while the invisible display comes and goes. The change drives the
// keeping's queue itself, as the real change blocks the caller while the keeping's thread ticks.

#include <gtest/gtest.h>

#include <future>

#include "MirlbeamHost/picture/KeptDimming.h"
#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "kit/base/AsioQueue.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl::test {
namespace {

/// Hands the keeping a queue that the test drives.
class QueueRef final : public Queue {
  public:
    explicit QueueRef(Queue& queue) : queue_(queue) {}
    void async(Task task) override { queue_.async(std::move(task)); }
    void after(Duration delay, Task task) override { queue_.after(delay, std::move(task)); }
    void sync(Task task) override { queue_.sync(std::move(task)); }
    bool isCurrent() const override { return queue_.isCurrent(); }
    std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) override {
        return queue_.watchReadable(fd, std::move(ready));
    }
    const Clock& clock() const override { return queue_.clock(); }
    const std::string& name() const override { return queue_.name(); }

  private:
    Queue& queue_;
};

class KeptDimmingTest : public testing::Test {
  protected:
    void SetUp() override {
        displays.screens[1].ramp = dim;
        displays.screens[2] = FakeDisplays::Screen{Rect{1920, 0, 1280, 1024}, 0, bright};
        displays.screens[3] = FakeDisplays::Screen{Rect{0, 1080, 100, 100}, RetinaDisplay::vendor, dim};
    }

    /// The desktop resets every ramp, as a layout change may.
    void resetRamps() {
        for (auto& [id, screen] : displays.screens) screen.ramp = bright;
    }

    template <class Change>
    auto keep(Change change) {
        return KeptDimming::keep(displays, makeQueue, change);
    }

    FakeDisplays displays;
    ManualQueue dimming;
    std::vector<std::string> made;
    KeptDimming::QueueFactory makeQueue = [this](std::string name) {
        made.push_back(name);
        return std::make_unique<QueueRef>(dimming);
    };
    platform::GammaRamp dim = FakeDisplays::rampEndingAt(0.5F, 0.96F, 0.4F);
    platform::GammaRamp bright = FakeDisplays::rampEndingAt(1, 1, 1);
};

TEST(KeptDimming, ATableIsDimmedWhenEvenWhiteIsBelowNinetySevenPercent) {
    auto table = [](platform::GammaRamp r) { return KeptDimming::Table{r.red, r.green, r.blue}; };
    KeptDimming::Tables tables{{1, table(FakeDisplays::rampEndingAt(0.5F, 0.96F, 0.4F))},
                               {2, table(FakeDisplays::rampEndingAt(0.5F, 0.97F, 0.4F))}};
    auto dimmed = KeptDimming::dimmed(tables);
    EXPECT_EQ(dimmed.size(), 1U);
    EXPECT_TRUE(dimmed.contains(1));
}

TEST_F(KeptDimmingTest, NothingDimmedRunsTheChangePlainly) {
    displays.screens[1].ramp = bright;
    EXPECT_EQ(keep([] { return 42; }), 42);
    EXPECT_TRUE(made.empty());
}

TEST_F(KeptDimmingTest, KeepsTheRampsDuringALongChangeForTwentySeconds) {
    bool result = keep([&] {
        dimming.advance(1s);
        resetRamps();
        dimming.advance(100ms);
        EXPECT_EQ(displays.screens[1].ramp->green, dim.green) << "put back during the change";
        dimming.advance(20s);
        resetRamps();
        dimming.advance(9s);
        EXPECT_EQ(displays.screens[1].ramp->green, bright.green) << "no longer kept after 20 s";
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(made, std::vector<std::string>{"mirlbeam.dimming"});
    EXPECT_EQ(displays.gammaReads[3], 0) << "the invisible display is never read";
    EXPECT_EQ(displays.gammaWrites[3], 0);
    EXPECT_EQ(displays.gammaWrites[2], 0) << "a bright screen is left alone";
}

TEST_F(KeptDimmingTest, KeepsTheRampsForThreeSecondsAfterTheChange) {
    keep([] {});
    dimming.advance(2900ms);
    resetRamps();
    dimming.advance(60ms);
    EXPECT_EQ(displays.screens[1].ramp->green, dim.green);
    dimming.advance(200ms);
    resetRamps();
    dimming.advance(1s);
    EXPECT_EQ(displays.screens[1].ramp->green, bright.green);
    EXPECT_EQ(dimming.pending(), 0U) << "the ticks stopped";
}

TEST_F(KeptDimmingTest, ARampOfAnotherLengthIsOverwrittenAndAScreenThatLeftIsSkipped) {
    keep([&] {
        displays.screens[1].ramp = FakeDisplays::rampEndingAt(1, 1, 1, 8);
        auto away = displays.screens.extract(1);
        dimming.advance(100ms);
        EXPECT_EQ(displays.gammaWrites[1], 0);
        displays.screens.insert(std::move(away));
        dimming.advance(100ms);
    });
    EXPECT_EQ(displays.screens[1].ramp->red, dim.red);
    dimming.advance(4s);
}

/// A real queue that tells when it is gone, its thread joined.
class WatchedQueue final : public Queue {
  public:
    WatchedQueue(std::string name, std::promise<void>& gone)
        : queue_(std::make_unique<AsioQueue>(name)), gone_(gone) {}
    ~WatchedQueue() override {
        queue_.reset();
        gone_.set_value();
    }
    void async(Task task) override { queue_->async(std::move(task)); }
    void after(Duration delay, Task task) override { queue_->after(delay, std::move(task)); }
    void sync(Task task) override { queue_->sync(std::move(task)); }
    bool isCurrent() const override { return queue_->isCurrent(); }
    std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) override {
        return queue_->watchReadable(fd, std::move(ready));
    }
    const Clock& clock() const override { return queue_->clock(); }
    const std::string& name() const override { return queue_->name(); }

  private:
    std::unique_ptr<AsioQueue> queue_;
    std::promise<void>& gone_;
};

TEST_F(KeptDimmingTest, OnARealQueueTheKeepingEndsByItselfAndItsThreadGoes) {
    std::promise<void> gone;
    KeptDimming::QueueFactory real = [&](std::string name) {
        return std::make_unique<WatchedQueue>(name, gone);
    };
    EXPECT_EQ(KeptDimming::keep(displays, real, [] { return 7; }), 7);
    EXPECT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_GT(displays.gammaReads[1], 50) << "ticks every 30 ms for 3 s";
}

}  // namespace
}  // namespace mirl::test
