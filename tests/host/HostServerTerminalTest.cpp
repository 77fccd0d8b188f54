// The admitted device's terminal messages, with real shells behind the server's manual queue.

#include <gtest/gtest.h>

#include "tests/host/ServerFixture.h"

namespace mirl {
namespace {

// Runs terminal messages against real shells, whose output arrives in its own time. Tests
// therefore wait on the queue for a result instead of expecting it right after a message. The
// helpers open a terminal, type into it and search what the device has received, each for one
// terminal id.
class HostServerTerminalTest : public StreamingServerTest {
  protected:
    void SetUp() override {
        // Set before the base SetUp, so that the setting is already on when that brings the server
        // up.
        defaults.setBoolean(TerminalService::settingKey, true);
        StreamingServerTest::SetUp();
    }
    /// Stopping hangs every terminal up.
    void TearDown() override {
        server->stop();
        // The clock is manual, so the delay that follows a hang-up passes only when it is advanced
        // here, before the base fixture is torn down.
        queue.advance(TerminalSession::killDelay);
        StreamingServerTest::TearDown();
    }

    std::uint32_t openTerminal(Device& on, std::uint16_t columns = 80, std::uint16_t rows = 24) {
        // Id 0 asks for a new terminal; a known id with a position comes back to an existing one.
        say(on, msg::ShowTerminal{0, 0, columns, rows});
        auto shown = on.receivedOf<msg::TerminalShown>();
        EXPECT_FALSE(shown.empty());
        // EXPECT_FALSE does not leave the helper, so this check keeps back() off an empty vector.
        if (shown.empty()) return 0;
        return shown.back().id;
    }
    std::string output(const Device& on, std::uint32_t id) {
        std::string all;
        for (const auto& piece : on.receivedOf<msg::TerminalOutput>())
            if (piece.id == id) all += asText(piece.data);
        return all;
    }
    bool prints(Device& on, std::uint32_t id, std::string_view needle) {
        // Each poll first completes the sends still open on the scripted transport, since nothing
        // else does. The loop goes by index and reads the size anew, so sends added meanwhile are
        // reached too. The search covers all output so far, which finds text split over several
        // messages.
        return queue.waitFor([&] {
            for (std::size_t i = 0; i < on.transport->sends.size(); ++i)
                if (on.transport->sends[i].completion) on.transport->complete(i);
            return output(on, id).find(needle) != std::string::npos;
        });
    }
    void type(Device& on, std::uint32_t id, std::string_view text) {
        say(on, msg::TerminalInput{id, toBytes(text)});
    }
};

TEST_F(HostServerTerminalTest, TheDeviceOpensTypesIntoResizesListsAndClosesItsTerminal) {
    auto capture = pick();
    auto id = openTerminal(device, 0, 1000);
    run();
    EXPECT_FALSE(capture->running) << "showing a terminal ends the window's stream";
    EXPECT_EQ(server->activity()->app, "Terminal");

    type(device, id, "stty size\n");
    // stty prints rows before columns: 1000 rows became 300 and 0 columns became 10.
    EXPECT_TRUE(prints(device, id, "300 10\r\n")) << "the size was clamped";
    say(device, msg::ResizeTerminal{id, 9999, 2});
    // The shell has the terminal back once it runs its own echo after the job.
    type(device, id, "stty size; echo do''ne\n");
    // Here 2 rows became 4 and 9999 columns became 500. The quotes in do''ne keep the terminal's
    // echo of the typed line from matching, so only the command's own output does.
    EXPECT_TRUE(prints(device, id, "4 500\r\ndone\r\n"));

    say(device, msg::RequestWindowList{});
    run();
    auto lists = device.receivedOf<msg::TerminalList>();
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().list, (TerminalList{true, {{id, Text("sh")}}}));

    // Another id is nobody's: nothing happens to it or to this one.
    type(device, id + 1, "echo never\n");
    say(device, msg::CloseTerminal{id + 1});
    say(device, msg::CloseTerminal{id});
    EXPECT_TRUE(queue.waitFor([&] { return !device.receivedOf<msg::TerminalClosed>().empty(); }));
    // Exactly one closing, for the real id, also proves that closing id + 1 was not answered.
    EXPECT_EQ(device.receivedOf<msg::TerminalClosed>(), std::vector<msg::TerminalClosed>{{id}});
}

TEST_F(HostServerTerminalTest, ALostLinkLeavesTheTerminalRunningForTheDeviceToComeBackTo) {
    auto id = openTerminal(device);
    type(device, id, "echo before\n");
    ASSERT_TRUE(prints(device, id, "before\r\n"));
    // The number of bytes received so far serves as the position from which the device asks to go
    // on.
    std::uint64_t have = output(device, id).size();
    device.transport->report(Transport::State::cancelled);
    run();
    type(device, id, "echo lost\n");  // from a link that is gone: nobody's input

    auto again = hello(secret, "Phone", "phone-1");
    run();
    say(again, msg::ShowTerminal{id, have, 80, 24});
    auto shown = again.receivedOf<msg::TerminalShown>();
    ASSERT_EQ(shown.size(), 1u);
    // Output goes on at that position, so what the device already has is not sent again.
    EXPECT_EQ(shown[0].position, have);
    type(again, id, "echo after\n");
    EXPECT_TRUE(prints(again, id, "after\r\n"));
    // Checked after "after" has arrived: input that had reached the shell earlier would have shown
    // up before it.
    EXPECT_EQ(output(again, id).find("lost"), std::string::npos);
}

TEST_F(HostServerTerminalTest, TurningTerminalsOffTellsTheDeviceAndForgettingItHangsUpItsTerminals) {
    auto id = openTerminal(device);
    server->setAllowsTerminal(false);
    run();
    EXPECT_EQ(device.receivedOf<msg::TerminalList>().back().list, (TerminalList{false, {}}));
    // The shell ends in its own time, so the closing is waited for, while the list above is there
    // at once.
    EXPECT_TRUE(queue.waitFor([&] { return !device.receivedOf<msg::TerminalClosed>().empty(); }));

    server->setAllowsTerminal(true);
    run();
    id = openTerminal(device);
    server->forget("phone-1");
    run();
    // The first closing stays in the record, so the second terminal's makes two.
    EXPECT_TRUE(queue.waitFor([&] { return device.receivedOf<msg::TerminalClosed>().size() == 2; }));
    EXPECT_EQ(device.receivedOf<msg::TerminalClosed>().back().id, id);
}

}  // namespace
}  // namespace mirl
