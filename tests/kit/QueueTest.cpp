#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "kit/base/AsioQueue.h"
#include "kit/base/Queue.h"
#include "kit/base/UniqueFd.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

TEST(AsioQueue, RunsTasksInOrderOnItsOwnThread) {
    AsioQueue queue("test.order");
    std::vector<int> order;
    std::atomic<bool> onQueue = true;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            onQueue = onQueue && queue.isCurrent();
        });
    std::promise<void> timed;
    queue.after(20ms, [&] { timed.set_value(); });
    queue.sync([] {});
    EXPECT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(timed.get_future().wait_for(5s), std::future_status::ready);
}

TEST(AsioQueue, AWatchReportsADescriptorOnTheQueueUntilItGoes) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]), writer(ends[1]);
    AsioQueue queue("test.watch");
    std::unique_ptr<ReadWatch> watch;
    std::promise<std::string> first;
    std::atomic<int> reports = 0;
    queue.sync([&] {
        watch = queue.watchReadable(reader.get(), [&] {
            char byte = 0;
            if (::read(reader.get(), &byte, 1) == 1 && reports++ == 0)
                first.set_value(std::string(1, byte) + (queue.isCurrent() ? " on the queue" : ""));
        });
    });
    ASSERT_EQ(::write(writer.get(), "a", 1), 1);
    EXPECT_EQ(first.get_future().get(), "a on the queue");

    queue.sync([&] { watch.reset(); });
    ASSERT_EQ(::write(writer.get(), "b", 1), 1);
    queue.sync([] {});
    EXPECT_EQ(reports, 1);
    char left = 0;
    EXPECT_EQ(::read(reader.get(), &left, 1), 1) << "the descriptor stays open and unread";
}

TEST(RepeatingTimer, TicksOnItsGridUntilItsHandleGoes) {
    test::ManualQueue queue;
    int ticks = 0;
    {
        RepeatingTimer timer(queue, 100ms, [&] { ++ticks; });
        queue.advance(99ms);
        EXPECT_EQ(ticks, 0);
        queue.advance(1ms);
        EXPECT_EQ(ticks, 1);
        queue.advance(1s);
        EXPECT_EQ(ticks, 11);
    }
    queue.advance(1s);
    EXPECT_EQ(ticks, 11) << "a destroyed timer does not tick";
}

TEST(RepeatingTimer, ATickCanCancelItsOwnTimer) {
    test::ManualQueue queue;
    int ticks = 0;
    RepeatingTimer timer;
    timer = RepeatingTimer(queue, 10ms, [&] {
        if (++ticks == 3) timer.cancel();
    });
    queue.advance(1s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Lifetime, CallbacksOfAGoneOwnerDoNothing) {
    test::ManualQueue queue;
    int calls = 0;
    {
        auto owner = std::make_unique<Lifetime>();
        queue.after(1s, (*owner)([&] { ++calls; }));
        queue.after(1s, (*owner)([&] { ++calls; }));
        queue.advance(1s);
        queue.after(1s, (*owner)([&] { ++calls; }));
    }
    queue.advance(5s);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace mirl
