#include <gtest/gtest.h>

#include "MirlbeamHost/terminal/OutputWindow.h"

namespace mirl {
namespace {

Bytes filled(std::size_t count, std::uint8_t value = 'x') {
    return Bytes(count, value);
}

TEST(OutputWindowTest, KeepsAWholeWindowUpToTheLimitAndTrimsOneByteMoreBackToTheKeptSize) {
    OutputWindow window;
    window.append(filled(OutputWindow::limit));
    window.trim();
    EXPECT_EQ(window.start(), 0u);
    EXPECT_EQ(window.size(), OutputWindow::limit);

    window.append(filled(1, 'y'));
    window.trim();
    EXPECT_EQ(window.size(), OutputWindow::kept);
    EXPECT_EQ(window.start(), 262'145u);
    EXPECT_EQ(window.live(), OutputWindow::limit + 1);
    EXPECT_EQ(window.read(window.live() - 1, 10), Bytes{'y'});
}

TEST(OutputWindowTest, ReadsOnlyInsideTheWindow) {
    OutputWindow window;
    window.append(filled(OutputWindow::limit + 100));
    window.trim();
    Bytes head = {'a', 'b', 'c'};
    window.append(head);
    struct Case {
        std::uint64_t from;
        std::size_t max;
        std::size_t expected;
    };
    for (auto [from, max, expected] : {
             Case{window.start(), 16, 16},     // at the start: the window's first bytes
             Case{window.start() - 1, 16, 0},  // below the start
             Case{window.live(), 16, 0},       // at the live position
             Case{window.live() + 5, 16, 0},   // beyond it
             Case{window.live() - 3, 16, 3},   // the tail is shorter than asked
         })
        EXPECT_EQ(window.read(from, max).size(), expected) << "from " << from;
    EXPECT_EQ(window.read(window.live() - 3, 16), head);
}

}  // namespace
}  // namespace mirl
