// The accessible window of a window server's window, and an app's largest window.

#include <gtest/gtest.h>

#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeWindowServer.h"

namespace mirl::test {
namespace {

using platform::AccessibleElement;
using platform::AccessibleRole;

constexpr std::int32_t pid = 10;

AccessibleElement addWindow(FakeAccessibility& accessibility, std::string name, std::optional<Rect> frame) {
    auto window =
        accessibility.add(pid, {.role = AccessibleRole::window, .name = std::move(name), .frame = frame});
    // Windows are listed in the order of the calls, which the tests below rely on when they ask
    // which of several is chosen.
    accessibility.apps[pid].windows.push_back(window);
    return window;
}

TEST(AccessibleWindows, PrefersTitleAndFrameThenTitleThenFrame) {
    FakeWindowServer server;
    server.add({.id = 1, .pid = pid, .title = "Notes", .frame = {100, 100, 800, 600}});
    // Equal to window 1 in title and frame, so that only the process tells the two apart.
    server.add({.id = 2, .pid = 20, .title = "Notes", .frame = {100, 100, 800, 600}});
    FakeAccessibility accessibility;
    // The right title in the wrong place: 800 points too far to the right.
    auto elsewhere = addWindow(accessibility, "Notes", Rect{900, 100, 800, 600});
    // A title bar of 30 points counted in the accessible frame still matches.
    auto decorated = addWindow(accessibility, "Other", Rect{99, 70, 802, 631});
    // Added last, so choosing it shows that a match of both title and frame beats the order of the
    // list.
    auto both = addWindow(accessibility, "Notes", Rect{99, 70, 802, 631});

    EXPECT_EQ(accessibleWindow(accessibility, server, 1, pid), both);
    // The window that matches by frame comes first in the list, and the title still wins.
    accessibility.apps[pid].windows = {decorated, elsewhere};
    EXPECT_EQ(accessibleWindow(accessibility, server, 1, pid), elsewhere);
    accessibility.apps[pid].windows = {decorated};
    EXPECT_EQ(accessibleWindow(accessibility, server, 1, pid), decorated);
    // A frame 30 points shorter than the server's, 570 against 600, matches as well.
    accessibility.element(decorated).info.frame = Rect{100, 100, 800, 570};
    EXPECT_EQ(accessibleWindow(accessibility, server, 1, pid), decorated);
    // Now the width is 40 points off and the title differs too, so nothing is left to match by.
    accessibility.element(decorated).info.frame = Rect{100, 100, 760, 600};
    EXPECT_EQ(accessibleWindow(accessibility, server, 1, pid), std::nullopt);
    // Another process's window, or one that is gone, has no element in this one.
    accessibility.apps[pid].windows = {both};
    // Window 2 exists, and `both` has its title, but it belongs to process 20.
    EXPECT_EQ(accessibleWindow(accessibility, server, 2, pid), std::nullopt);
    EXPECT_EQ(accessibleWindow(accessibility, server, 3, pid), std::nullopt);
}

TEST(AccessibleWindows, LargestWindowKeepsTheEarlierOfEqualAreas) {
    FakeAccessibility accessibility;
    // An app with no windows gives nothing.
    EXPECT_EQ(largestWindow(accessibility, pid), std::nullopt);
    addWindow(accessibility, "a", Rect{0, 0, 10, 10});
    auto second = addWindow(accessibility, "b", Rect{0, 0, 10, 30});
    addWindow(accessibility, "c", Rect{50, 50, 30, 10});
    addWindow(accessibility, "d", Rect{0, 0, 20, 10});
    // The areas are 100, 300, 300 and 200: b and c tie, and b was listed first.
    EXPECT_EQ(largestWindow(accessibility, pid), second);

    accessibility.apps[pid].windows.clear();
    auto first = addWindow(accessibility, "e", std::nullopt);
    addWindow(accessibility, "f", std::nullopt);
    // Windows without a frame still count, and among them the first is taken.
    EXPECT_EQ(largestWindow(accessibility, pid), first);
}

}  // namespace
}  // namespace mirl::test
