#pragma once
// A window fitter over a fake desktop: one 1920 x 1080 screen, an invisible display that comes online
// at the first look, and a clock that moves only with the fitter's sleeps and the test's advances.

#include <gtest/gtest.h>

#include <memory>

#include "MirlbeamHost/picture/WindowFitter.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeWindowServer.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl::test {

class FitterTest : public testing::Test {
  protected:
    /// Where the invisible display appears, and where a window is parked on it.
    static constexpr Rect display{1920, 1080, 2440, 2440};
    static constexpr Point parking{1920, 1120};
    static constexpr Size phone{1170, 2532};
    static constexpr Rect home{100, 80, 1200, 800};

    void SetUp() override { fitter = makeFitter(); }

    std::unique_ptr<WindowFitter> makeFitter() {
        return std::make_unique<WindowFitter>(WindowFitter::Services{
            .queue = queue,
            .windows = windows,
            .displays = displays,
            .defaults = defaults,
            .sleep = [this](Duration d) { queue.manualClock().set(queue.manualClock().now() + d); },
            .makeQueue = [](std::string) { return std::make_unique<ManualQueue>(); },
        });
    }

    FakeWindow& addWindow(platform::WindowID id, Rect frame = home) {
        return windows.add(FakeWindow{
            .id = id, .pid = int(id) + 1000, .appID = "editor", .appName = "Editor", .frame = frame});
    }
    void show(platform::WindowID id, std::optional<Size> viewport = phone) {
        bool done = false;
        fitter->show(id, int(id) + 1000, viewport, [&] { done = true; });
        queue.runReady();
        ASSERT_TRUE(done);
    }
    Rect frameOf(platform::WindowID id) { return windows.window(id).frame; }
    /// The remembered windows, by id.
    std::map<platform::WindowID, WindowFitter::Fitted> record() {
        auto text = defaults.string(WindowFitter::recordKey);
        if (!text) return {};
        return WindowFitter::decodeRecord(*text).value();
    }

    ManualQueue queue;
    FakeWindowServer windows;
    FakeDisplays displays;
    FakeDefaults defaults;
    std::unique_ptr<WindowFitter> fitter;
};

inline void expectNear(const Rect& actual, const Rect& expected, double within = 0.01) {
    EXPECT_NEAR(actual.x, expected.x, within);
    EXPECT_NEAR(actual.y, expected.y, within);
    EXPECT_NEAR(actual.width, expected.width, within);
    EXPECT_NEAR(actual.height, expected.height, within);
}

}  // namespace mirl::test
