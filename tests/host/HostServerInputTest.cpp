// The server's input rows: what reaches the injector with and without a stream, the key actions,
// taps in text fields, the caret while the device types, and the end of every gesture at a reset.

#include <gtest/gtest.h>

#include "tests/host/ServerFixture.h"

namespace mirl {
namespace {

using Strings = std::vector<std::string>;

class HostServerInputTest : public StreamingServerTest {
  protected:
    void SetUp() override {
        StreamingServerTest::SetUp();
        poster.focus = editorPid;
    }
    void sayAndRun(const Message& m) {
        say(device, m);
        advance(2s);
    }
};

TEST_F(HostServerInputTest, InputWithoutAStreamDoesNothing) {
    const Message messages[] = {
        msg::Tap{{0.5F, 0.5F}},
        msg::Click{{0.5F, 0.5F}, 0, 1, {}},
        msg::Drag{Scroll::Phase::began, {0.5F, 0.5F}, {}},
        msg::Scroll{{Scroll::Phase::began, {0.5F, 0.5F}, 0, 0}},
        msg::Wheel{{{0.5F, 0.5F}, 0, 1, 0, 0, true}},
        msg::Hover{NormalizedPoint{0.5F, 0.5F}},
        msg::Key{8, KeyModifiers::command},
        msg::PressKey{SpecialKey::down, {}},
        msg::Shortcut{"c", KeyModifiers::command},
        msg::TypeText{2, "hello"},
        msg::ToggleSidebar{},
    };
    for (const auto& m : messages) sayAndRun(m);
    EXPECT_TRUE(poster.log.empty());
}

TEST_F(HostServerInputTest, KeyMessagesBecomeKeyPressesInTheSharedWindow) {
    pick();
    sayAndRun(msg::PressKey{SpecialKey::down, {KeyModifiers::shift, KeyModifiers::command}});
    sayAndRun(msg::Key{51, {}});
    sayAndRun(msg::Shortcut{"C", KeyModifiers::command});
    sayAndRun(msg::Shortcut{"cv", KeyModifiers::command});  // Not one character: nothing.
    sayAndRun(msg::Shortcut{"", KeyModifiers::command});
    sayAndRun(msg::TypeText{1, "hi\nyo"});
    EXPECT_EQ(poster.log,
              (Strings{"key 125 3", "key 51 0", "key 8 1", "key 51 0", "type hi", "key 36 2", "type yo"}));
}

TEST_F(HostServerInputTest, ATapInATextFieldTellsTheDevice) {
    pick();
    auto field = accessibility.add(
        editorPid, {.role = platform::AccessibleRole::textField, .frame = Rect{200, 200, 400, 30}});
    accessibility.element(field).caret = Rect{300, 205, 2, 18};
    accessibility.apps[editorPid].focused = field;
    auto bounds = *windows.bounds(editorWindow);
    NormalizedPoint inField{float((300 - bounds.x) / bounds.width), float((212 - bounds.y) / bounds.height)};
    sayAndRun(msg::Tap{inField});
    EXPECT_EQ(device.receivedOf<msg::TextFieldTapped>().size(), 1U);
    EXPECT_EQ(poster.linesStarting("press left").size(), 1U);

    // A tap whose stream stopped meanwhile says nothing.
    say(device, msg::Tap{inField});
    say(device, msg::StopStream{});
    advance(2s);
    EXPECT_EQ(device.receivedOf<msg::TextFieldTapped>().size(), 1U);
}

TEST_F(HostServerInputTest, TheCaretGoesBackWhileTheDeviceTypesAndOnlyWhenItChanged) {
    pick();
    auto field = accessibility.add(
        editorPid, {.role = platform::AccessibleRole::textArea, .frame = Rect{100, 100, 1000, 800}});
    accessibility.element(field).caret = Rect{300, 300, 2, 18};
    accessibility.apps[editorPid].focused = field;
    say(device, msg::Typing{true});
    advance(2s);
    EXPECT_EQ(device.receivedOf<msg::Caret>().size(), 1U);  // Reported again and again, sent once.
    accessibility.element(field).caret = Rect{310, 300, 2, 18};
    advance(1s);
    EXPECT_EQ(device.receivedOf<msg::Caret>().size(), 2U);
    say(device, msg::Typing{false});
    accessibility.element(field).caret = Rect{320, 300, 2, 18};
    advance(3s);
    EXPECT_EQ(device.receivedOf<msg::Caret>().size(), 2U);
}

TEST_F(HostServerInputTest, InputForAWindowNoLongerStreamedIsNotPosted) {
    windows.add({.id = 4022,
                 .pid = 813,
                 .appID = "org.example.Other",
                 .title = "other",
                 .frame = {1200, 100, 400, 300}});
    pick();
    // The text and the click still wait on the input queue when the device moves on.
    say(device, msg::TypeText{0, "late"});
    say(device, msg::Click{{0.5F, 0.5F}, 0, 1, {}});
    say(device, msg::SelectWindow{4022});
    run();
    EXPECT_TRUE(poster.linesStarting("type").empty());
    EXPECT_TRUE(poster.linesStarting("press").empty());
    sayAndRun(msg::TypeText{0, "next"});
    EXPECT_EQ(poster.linesStarting("type"), Strings{});  // The other app does not have the focus.
}

TEST_F(HostServerInputTest, AResetLetsGoOfADragAndPutsTheCursorBack) {
    pick();
    sayAndRun(msg::Drag{Scroll::Phase::began, {0.5F, 0.5F}, KeyModifiers::option});
    ASSERT_TRUE(poster.holds(platform::MouseButton::left));
    sayAndRun(msg::StopStream{});
    EXPECT_FALSE(poster.holds(platform::MouseButton::left));
    EXPECT_TRUE(poster.heldModifiers().isEmpty());
    EXPECT_EQ(poster.log.back(), "move 5,5");
}

TEST_F(HostServerInputTest, TheDeviceLearnsWhetherTheAppHasASidebar) {
    pick();
    auto sent = device.receivedOf<msg::SidebarAvailable>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_FALSE(sent[0].isAvailable);  // The editor is not one of the apps that have one.
}

}  // namespace
}  // namespace mirl
