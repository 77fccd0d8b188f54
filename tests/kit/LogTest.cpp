// The log: one logger per category, shared by every thread, and outside text never read as a format.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/base/Log.h"

namespace mirl {
namespace {

TEST(Log, GivesEachCategoryOneLoggerWhateverThreadAsks) {
    constexpr int threads = 8;
    std::vector<spdlog::logger*> seen(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&seen, i] { seen[static_cast<std::size_t>(i)] = &log("race"); });
    for (auto& thread : running) thread.join();
    for (auto* logger : seen) EXPECT_EQ(logger, seen.front());
    EXPECT_EQ(seen.front()->name(), "race");
    EXPECT_NE(&log("other"), seen.front());
}

TEST(Log, WritesOutsideTextAsItIs) {
    testing::internal::CaptureStderr();
    log("server").info("paired with {}", "{} {:>99999} %s");
    std::string title = "Budget {0} 100%";
    log("display").warn(title);
    auto written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("[server] paired with {} {:>99999} %s\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[display] Budget {0} 100%\n"), std::string::npos) << written;
}

}  // namespace
}  // namespace mirl
