// The pairing window's life on a manual clock, with the toolkit drawing off screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "MirlbeamHost/shell/PairingWindow.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

class PairingWindowTest : public ::testing::Test {
  protected:
    void settle() { QApplication::processEvents(); }
    std::vector<QWidget*> openWindows() {
        std::vector<QWidget*> open;
        for (auto* w : QApplication::topLevelWidgets())
            if (w->isVisible()) open.push_back(w);
        return open;
    }

    test::ManualQueue main;
    PairingWindow pairing{main};
    std::vector<std::string> events;
};

TEST_F(PairingWindowTest, ShowsTheCodeAndATitleOfItsOwn) {
    auto secret = PairingSecret::random();
    pairing.show(secret, [] {});
    settle();
    ASSERT_TRUE(pairing.window());
    EXPECT_EQ(pairing.window()->windowTitle(), "Pair an iPhone or iPad");
    bool codeShown = false;
    for (auto* label : pairing.window()->findChildren<QLabel*>())
        codeShown = codeShown || label->text().toStdString() == secret.code();
    EXPECT_TRUE(codeShown);
    EXPECT_EQ(pairing.window()->width(), 380);
}

TEST_F(PairingWindowTest, ANewWindowClosesTheOldOneFirst) {
    pairing.show(PairingSecret::random(), [&] { events.push_back("first closed"); });
    pairing.show(PairingSecret::random(), [&] { events.push_back("second closed"); });
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"first closed"});
    EXPECT_EQ(openWindows().size(), 1u);
}

TEST_F(PairingWindowTest, ClosingByHandTellsOnceAndTheTimerThenDoesNothing) {
    pairing.show(PairingSecret::random(), [&] { events.push_back("closed"); });
    settle();
    pairing.window()->close();
    settle();
    EXPECT_FALSE(pairing.isShown());
    main.advance(PairingWindow::lifetime);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(PairingWindowTest, ClosesItselfAfterTenMinutes) {
    pairing.show(PairingSecret::random(), [&] { events.push_back("closed"); });
    main.advance(PairingWindow::lifetime - std::chrono::seconds(1));
    EXPECT_TRUE(pairing.isShown());
    main.advance(std::chrono::seconds(1));
    settle();
    EXPECT_FALSE(pairing.isShown());
    EXPECT_EQ(events.size(), 1u);

    // The timer of a window that another replaced does not close its successor.
    pairing.show(PairingSecret::random(), [] {});
    main.advance(std::chrono::seconds(300));
    pairing.show(PairingSecret::random(), [&] { events.push_back("third closed"); });
    main.advance(std::chrono::seconds(300));
    EXPECT_TRUE(pairing.isShown());
    main.advance(std::chrono::seconds(300));
    EXPECT_FALSE(pairing.isShown());
}

}  // namespace
}  // namespace mirl
