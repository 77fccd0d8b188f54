// Finding windows by id, process, frame and title.

#include <gtest/gtest.h>

#include "MirlbeamHost/apps/WindowLookup.h"
#include "tests/fakes/FakeWindowServer.h"

namespace mirl::test {
namespace {

TEST(WindowLookup, FramesMatchWithinLessThanTwoPoints) {
    Rect frame{100, 100, 800, 600};
    // Each row changes one value. The limit itself is outside, so 1.9 matches and 2.0 does not,
    // and a difference counts by its size, whichever its sign.
    for (auto [dx, dy, dw, dh, matches] : {std::tuple{1.9, 0.0, 0.0, 0.0, true},
                                           {2.0, 0.0, 0.0, 0.0, false},
                                           {0.0, -1.9, 0.0, 0.0, true},
                                           {0.0, 0.0, 2.0, 0.0, false},
                                           {0.0, 0.0, 0.0, -2.0, false}}) {
        Rect other{frame.x + dx, frame.y + dy, frame.width + dw, frame.height + dh};
        EXPECT_EQ(framesMatch(frame, other), matches) << dx << " " << dy << " " << dw << " " << dh;
    }
}

TEST(WindowLookup, FindsAWindowByIdOnlyForItsOwnProcess) {
    FakeWindowServer server;
    server.add({.id = 1, .pid = 10, .frame = {0, 0, 500, 500}});
    server.add({.id = 2, .pid = 20, .frame = {0, 0, 500, 500}});
    EXPECT_EQ(axWindow(server, 1, 10), 1U);
    // The window exists, but belongs to process 10.
    EXPECT_EQ(axWindow(server, 1, 20), std::nullopt);
    EXPECT_EQ(axWindow(server, 3, 10), std::nullopt);
    EXPECT_EQ(axWindows(server, 20), std::vector<platform::WindowID>{2});
}

TEST(WindowLookup, AmongWindowsOfOneFrameTheTitleDecides) {
    FakeWindowServer server;
    server.add({.id = 1, .pid = 10, .title = "Draft", .frame = {0, 0, 500, 500}});
    server.add({.id = 2, .pid = 10, .title = "Caf\u00e9", .frame = {1, 1, 500, 500}});
    server.add({.id = 3, .pid = 10, .title = "Other", .frame = {300, 0, 500, 500}});
    // Windows 1 and 2 both fit the frame, being at most one point off. The title asked for writes
    // the accented letter as e plus a combining accent, the window's as one character, and the two
    // must compare equal.
    EXPECT_EQ(axWindow(server, 10, Rect{0, 0, 500, 500}, "Cafe\u0301"), 2U);
    // A title that no window has does not rule the frame out: the first window that fits is taken.
    EXPECT_EQ(axWindow(server, 10, Rect{0, 0, 500, 500}, "Missing"), 1U);
    EXPECT_EQ(axWindow(server, 10, Rect{0, 0, 500, 500}, std::nullopt), 1U);
    // The title alone is not enough; window 3 has it, but stands 600 points away.
    EXPECT_EQ(axWindow(server, 10, Rect{900, 0, 500, 500}, "Other"), std::nullopt);
    server.window(2).minimised = true;
    EXPECT_TRUE(axBool(server, WindowFlag::minimised, 2));
    EXPECT_FALSE(axBool(server, WindowFlag::fullScreen, 2));
    // An unknown window answers false, not an error.
    EXPECT_FALSE(axBool(server, WindowFlag::minimised, 9));
}

}  // namespace
}  // namespace mirl::test
