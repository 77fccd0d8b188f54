// The server's rules for the picture: the lists a device chooses from, bringing a stream up for the
// window it picks, the video it is sent with its back-pressure, pings and pacing, and opening apps.

#include <gtest/gtest.h>

#include "tests/host/ServerFixture.h"

namespace mirl {
namespace {

// Plays the device against a server whose windows, capture, apps and clock are fakes. A test says
// messages as the device, turns the queues with `run` or `advance`, and then compares what the
// device received with what the fakes recorded. Received messages, capture starts and statuses
// pile up over a test, so many checks note a count first and look at what was added. No picture
// comes unless a test delivers one to the capture started last, which is why a window is picked
// before `frame` is called. The first half covers lists, streaming and pacing, the rest fitting
// windows, opening apps and terminals.
class HostServerPictureTest : public StreamingServerTest {
  protected:
    /// A frame of the window as the capture draws it: the window alone at the surface's corner.
    void frame(std::uint8_t grey = 128) {
        // A capture must have been started and its window must still exist, as both are used
        // without a check. The surface takes its size from the newest settings of that capture,
        // the content rectangle from the window's present bounds.
        auto started = capturer.last();
        const auto& settings = started->settings.back();
        auto bounds = windows.bounds(started->window);
        capturer.deliver(test::FakeCapturer::frame(settings.width, settings.height, clock.now(),
                                                   {Rect{0, 0, bounds->width, bounds->height}, 1, 1}, grey));
        // Carries the frame on through the queues, so that a test can look at what the device
        // received as soon as this returns.
        run();
    }

    // The texts of all errors since the test began, oldest first. Comparing the whole result with
    // a one-element list therefore also proves that no other error was told before or after it.
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (const auto& e : device.receivedOf<msg::Error>()) texts.push_back(e.text);
        return texts;
    }
};

TEST_F(HostServerPictureTest, ALinkThatSharingLeftIsToldWhyAndNothingElse) {
    pick();
    frame();
    ASSERT_FALSE(device.receivedOf<msg::VideoFrame>().empty());
    // Lists, configuration and the first frame are rightly in the log by now; what comes after
    // this index is what the test judges.
    auto before = device.received().size();

    // A frame on its way through the encoder, lists and an app asked for, as sharing goes off.
    auto started = capturer.last();
    const auto& settings = started->settings.back();
    auto bounds = windows.bounds(started->window);
    // Delivered by hand, because `frame` would run the queues and let the picture out before
    // sharing goes off. Grey 90 in place of the 128 sent before makes it a changed picture.
    capturer.deliver(test::FakeCapturer::frame(settings.width, settings.height, clock.now(),
                                               {Rect{0, 0, bounds->width, bounds->height}, 1, 1}, 90));
    // Sharing goes off first and the queues have not run since the frame was delivered, so the
    // three calls below find a server that has already stopped sharing. Any list or status that
    // one of them still sent would raise the count below above one.
    server->setSharing(false);
    server->refreshWindowList();
    server->setAllowsTerminal(true);
    server->setAwayStatus(AwayStatus{});
    advance(200ms);

    auto received = device.received();
    std::vector<Message> after(received.begin() + std::ptrdiff_t(before), received.end());
    ASSERT_EQ(after.size(), 1u) << "more than the reason went out";
    EXPECT_TRUE(after[0].is<msg::SharingOff>());
}

TEST_F(HostServerPictureTest, AnAdmittedDeviceGetsTheAppAndWindowListsInOrder) {
    // The running app is not the owner of the one open window. The app list must therefore come
    // from the running apps and the window list from the windows, and neither may be filled from
    // the other.
    windows.apps = {{.appID = "org.example.Player",
                     .location = "/usr/share/applications/org.example.Player.desktop",
                     .pid = 900,
                     .policy = platform::RunningApp::Policy::regular}};
    say(device, msg::RequestWindowList{});
    run();
    auto received = device.received();
    std::vector<std::uint8_t> order;
    for (const auto& m : received)
        if (m.is<msg::AppList>() || m.is<msg::WindowList>() || m.is<msg::TerminalList>())
            order.push_back(m.tag());
    // Lists may have gone out before this request too, so only the last three are compared. The
    // size is asserted because `end() - 3` needs three elements.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector(order.end() - 3, order.end()),
              (std::vector<std::uint8_t>{msg::AppList::tag, msg::TerminalList::tag, msg::WindowList::tag}));
    // The terminal list goes out even while terminals are off, with the flag false and no entries.
    EXPECT_EQ(device.receivedOf<msg::TerminalList>().back().list, (TerminalList{false, {}}));

    auto listed = device.receivedOf<msg::AppList>().back().apps;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bundleID, "org.example.Player");
    EXPECT_EQ(listed[0].name, "App");  // It told no name.
    auto list = device.receivedOf<msg::WindowList>().back().windows;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, editorWindow);
    EXPECT_EQ(list[0].appName, "Editor");
    EXPECT_EQ(list[0].title, "notes.txt");
    // The width of the editor's frame before any fitting, 1000 by 800 at 100,100.
    EXPECT_EQ(list[0].width, 1000);
}

TEST_F(HostServerPictureTest, ListsAskedForFasterThanTheDesktopIsReadAreReadOnceMore) {
    auto before = device.receivedOf<msg::WindowList>().size();
    auto installedBefore = device.receivedOf<msg::InstalledApps>().size();
    // The loop does not call `run`, so the requests pile up behind the first. Answering them one
    // by one would add twenty lists of each kind instead of two.
    for (int i = 0; i < 20; ++i) {
        say(device, msg::RequestWindowList{});
        say(device, msg::RequestInstalledApps{});
    }
    run();
    // The listing under way, and one more that answers all the others.
    EXPECT_EQ(device.receivedOf<msg::WindowList>().size(), before + 2);
    EXPECT_EQ(device.receivedOf<msg::InstalledApps>().size(), installedBefore + 2);
}

TEST_F(HostServerPictureTest, AnUnreadableDesktopIsToldOnceAndSendsNoLists) {
    auto before = device.receivedOf<msg::WindowList>().size();
    // Makes reading the windows fail. The device must get the error in place of a list: an empty
    // list would look like a desktop with no windows open.
    windows.failure = "no X11 session";
    say(device, msg::RequestWindowList{});
    run();
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Can't list windows. Allow Screen Recording for Mirlbeam on the Mac."});
    EXPECT_EQ(device.receivedOf<msg::WindowList>().size(), before);
}

TEST_F(HostServerPictureTest, PickingAWindowFitsItThenStreamsIt) {
    // The viewport is told before the pick, so the size to fit to is known when the window is
    // brought up.
    say(device, msg::Viewport{1170, 2532});
    run();
    auto started = pick();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->window, editorWindow);
    // Fitted to the device on the invisible display before the capture began.
    ASSERT_TRUE(displays.isVirtualPresent());
    auto fitted = windows.bounds(editorWindow);
    auto invisible = displays.bounds(displays.virtualID);
    ASSERT_TRUE(fitted && invisible);
    // The window's centre must lie on the invisible display, which shows that the window was moved
    // there and not merely resized where it stood.
    EXPECT_TRUE(invisible->contains({fitted->midX(), fitted->midY()}));
    EXPECT_EQ(statuses.back(), "Streaming Editor to Phone");

    // One delivered picture must give one configuration and one key frame, since a decoder can
    // start from nothing less.
    frame(200);
    ASSERT_EQ(device.receivedOf<msg::VideoConfig>().size(), 1u);
    auto frames = device.receivedOf<msg::VideoFrame>();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].frame.isKeyframe);
}

TEST_F(HostServerPictureTest, TheProgramsOwnWindowIsNeitherListedNorShown) {
    constexpr platform::WindowID settingsWindow = 5100;
    windows.add({.id = settingsWindow,
                 .pid = ownPid,
                 .appID = "Mirlbeam",
                 .appName = "Mirlbeam",
                 .windowClass = "Mirlbeam",
                 .title = "Mirlbeam Settings",
                 .frame = {200, 200, 700, 500}});
    say(device, msg::RequestWindowList{});
    run();
    auto lists = device.receivedOf<msg::WindowList>();
    ASSERT_FALSE(lists.empty());
    for (const auto& window : lists.back().windows) EXPECT_NE(window.id, settingsWindow);

    auto starts = capturer.starts.size();
    // Picks the window by its id although no list offered it: leaving it out of the list is not
    // enough, the pick has to be refused as well. The answer is the same as for a window that does
    // not exist.
    pick(settingsWindow);
    EXPECT_EQ(capturer.starts.size(), starts) << "our own window was captured";
    EXPECT_EQ(errors(), std::vector<std::string>{"That window is gone."});
}

TEST_F(HostServerPictureTest, AWindowThatIsGoneOrClosesIsToldInWords) {
    // No window has the id 77.
    pick(77);
    EXPECT_EQ(errors(), std::vector<std::string>{"That window is gone."});

    pick();
    frame();
    windows.close(editorWindow);
    // Time for the server to notice the closed window. The check below takes the last error, since
    // the one for window 77 is still first in the list.
    advance(1200ms);
    EXPECT_EQ(errors().back(), "This window was closed on the Mac.");
    EXPECT_FALSE(capturer.last()->running);
}

TEST_F(HostServerPictureTest, ACaptureWithoutPictureIsRestartedOnceThenTold) {
    // No frame is delivered in this test, so the capture runs without a picture. The first three
    // seconds bring the silent restart, the next three the error, and the count of starts stays at
    // 2 because there is no third try.
    pick();
    ASSERT_EQ(capturer.starts.size(), 1u);
    advance(3s);
    EXPECT_EQ(capturer.starts.size(), 2u);  // One silent restart.
    EXPECT_TRUE(errors().empty());
    advance(3s);
    EXPECT_EQ(capturer.starts.size(), 2u);
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "The Mac isn't sending a picture of this window. Check that it's open there."});
}

TEST_F(HostServerPictureTest, ACaptureThatCannotStartIsRetriedOnceThenTold) {
    // Makes one start fail. A failed start is not counted in `starts`, so the 1 below is the retry
    // alone.
    capturer.failNext = "no shared memory";
    pick();
    EXPECT_EQ(capturer.starts.size(), 1u);  // The retry started.
    EXPECT_TRUE(errors().empty());
    capturer.failNext = "no shared memory";
    say(device, msg::SelectWindow{editorWindow});
    run();
    capturer.failNext = "no shared memory";
    run();
    // A fresh pick counts again: a failure and its retry.
    EXPECT_EQ(capturer.starts.size(), 2u);
}

TEST_F(HostServerPictureTest, WindowsPickedFasterThanTheyComeUpStartOnlyTheNewest) {
    for (int i = 0; i < 20; ++i) say(device, msg::SelectWindow{editorWindow});
    run();
    EXPECT_EQ(capturer.starts.size(), 1u) << "every pick was brought up and captured in turn";
    // The status is counted too: picks that were passed over must not report that they are
    // streaming.
    EXPECT_EQ(std::ranges::count(statuses, std::string("Streaming Editor to Phone")), 1);
}

TEST_F(HostServerPictureTest, TheStatusNamesTheWindowWhoseCaptureStartedLast) {
    windows.add({.id = 4022,
                 .pid = 813,
                 .appID = "org.example.Notes",
                 .appName = "Notes",
                 .frame = {200, 200, 800, 600}});
    say(device, msg::RequestWindowList{});
    run();
    // The device picks the notes while the editor's capture has started and its news is on its way.
    say(device, msg::SelectWindow{editorWindow});
    // Runs one queue at a time and stops as soon as the capture has started, so that what the
    // start posted to other queues is still waiting. A plain `run` would carry that news through
    // before the second pick. After a hundred turns without a start the loop gives up and the
    // assertion below fails.
    for (int turn = 0; turn < 100 && capturer.starts.empty(); ++turn) {
        for (auto* each : {&queue, &fitterQueue, &tasks})
            if (capturer.starts.empty()) each->runReady();
    }
    ASSERT_EQ(capturer.starts.size(), 1U);
    device.transport->deliver(Message(msg::SelectWindow{4022}).framed());
    run();
    std::vector<std::string> streaming;
    std::ranges::copy_if(statuses, std::back_inserter(streaming),
                         [](const std::string& s) { return s.starts_with("Streaming "); });
    // The editor's start is reported first and the notes' last, so the status a person is left
    // with names the window now shown.
    EXPECT_EQ(streaming, (std::vector<std::string>{"Streaming Editor to Phone", "Streaming Notes to Phone"}));
    EXPECT_EQ(device.receivedOf<msg::SidebarAvailable>().size(), 1U) << "told for the current window only";
}

TEST_F(HostServerPictureTest, FramesWaitForAKeyFrameOnceTheLinkIsBackedUp) {
    pick();
    const auto settings = capturer.last()->settings.back();
    platform::FrameInfo whole{Rect{0, 0, 1000, 800}, 1, 1};
    // Noise that the network never takes and the device never acknowledges: once the pacer has given up
    // holding for the start, the bytes in flight pass the limit.
    std::size_t answered = 0;
    // Each seed gives another noise picture, which hardly compresses, so every change costs many
    // bytes.
    auto change = [&](std::uint32_t seed) {
        capturer.deliver(
            test::FakeCapturer::noise(settings.width, settings.height, clock.now(), whole, seed));
        run();
        // The device answers the host's pings, as every device does.
        auto pings = device.receivedOf<msg::Ping>();
        // `receivedOf` returns all pings since the start, so `answered` lives outside the lambda
        // and each one is looked at once. Ids with `clientPingBit` set are not the host's own and
        // get no answer.
        for (; answered < pings.size(); ++answered)
            if (!(pings[answered].id & clientPingBit)) say(device, msg::Ping{pings[answered].id});
    };
    change(1);
    advance(9s);
    constexpr std::uint32_t changes = 200;
    // Seeds 2 to 200 make 199 changes 50 ms apart, nearly ten seconds of pictures.
    for (std::uint32_t seed = 2; seed <= changes; ++seed) {
        advance(50ms);
        change(seed);
    }
    auto sent = device.receivedOf<msg::VideoFrame>();
    ASSERT_FALSE(sent.empty());
    ASSERT_TRUE(sent[0].frame.isKeyframe);
    // The search skips the first frame, which is a key frame in any stream. The next key frame
    // marks the first drop; had nothing been dropped, none would be found and the assertion below
    // would fail.
    auto second =
        std::find_if(sent.begin() + 1, sent.end(), [](const auto& f) { return f.frame.isKeyframe; });
    ASSERT_NE(second, sent.end()) << "the first drop asks for a key frame, which goes out whatever waits";
    // From the first drop on, only key frames pass while the link stays backed up: each change is
    // dropped, and answered at once by a key frame of the same picture.
    EXPECT_TRUE(std::all_of(second, sent.end(), [](const auto& f) { return f.frame.isKeyframe; }));
}

TEST_F(HostServerPictureTest, PingsEveryFourSecondsAndMeasuresTheRoundTrip) {
    auto pings = device.receivedOf<msg::Ping>();
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].id & clientPingBit, 0u);
    // The answer comes after 12.5 ms and 13 is expected, so the round trip is rounded; cutting it
    // off would give 12.
    advance(12500us);
    say(device, msg::Ping{pings[0].id});
    auto activity = server->activity();
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->device, "Phone");
    EXPECT_EQ(activity->milliseconds, 13);
    // Nothing has been picked, so there is no frame rate to tell.
    EXPECT_FALSE(activity->framesPerSecond);
    advance(4s);
    EXPECT_EQ(device.receivedOf<msg::Ping>().size(), 2u);
}

TEST_F(HostServerPictureTest, AViewportIsFittedOnceAndNonsenseIsIgnored) {
    pick();
    int resizes = windows.window(editorWindow).resizes;
    say(device, msg::Viewport{800, 600});
    run();
    int afterFirst = windows.window(editorWindow).resizes;
    EXPECT_GT(afterFirst, resizes);
    say(device, msg::Viewport{800, 600});
    // NaN is unequal even to itself, so a mere check for a changed viewport would let it through.
    // Neither this nor the repeated 800 by 600 may resize the window again.
    say(device, msg::Viewport{std::numeric_limits<float>::quiet_NaN(), 100});
    run();
    EXPECT_EQ(windows.window(editorWindow).resizes, afterFirst);
}

TEST_F(HostServerPictureTest, ViewportsFasterThanTheWindowFollowsAreFittedOnceMoreAtTheNewest) {
    pick();
    int before = windows.window(editorWindow).resizes;
    say(device, msg::Viewport{800, 600});
    run();
    // One fit may resize the window several times, so its cost is measured here and used as the
    // unit. The fifty viewports below may cost two such fits at most, where fitting them all would
    // cost about fifty.
    int one = windows.window(editorWindow).resizes - before;
    ASSERT_GT(one, 0);
    // Fifty before the fitter gets to the first: the first is fitted, then the newest alone.
    for (int i = 0; i < 50; ++i) say(device, msg::Viewport{float(400 + 10 * i), 700});
    run();
    EXPECT_LE(windows.window(editorWindow).resizes - before - one, 2 * one);
    auto fitted = windows.bounds(editorWindow);
    ASSERT_TRUE(fitted);
    // The newest viewport has i = 49, so its width is 400 + 490 = 890 and the ratio about 1.27.
    // The first, 400 by 700, would leave about 0.57, far outside the tolerance.
    EXPECT_NEAR(fitted->width / fitted->height, 890.0 / 700, 0.05);
}

TEST_F(HostServerPictureTest, AReleasedWindowGoesHome) {
    say(device, msg::Viewport{1170, 2532});
    pick();
    // The window must have left its place first, or finding it at home later would prove nothing.
    ASSERT_NE(windows.bounds(editorWindow), (std::optional<Rect>{Rect{100, 100, 1000, 800}}));
    say(device, msg::ReleaseWindow{editorWindow});
    advance(1s);
    auto home = windows.bounds(editorWindow);
    ASSERT_TRUE(home);
    EXPECT_NEAR(home->x, 100, 3);
    EXPECT_NEAR(home->width, 1000, 3);
    EXPECT_FALSE(capturer.last()->running);
}

TEST_F(HostServerPictureTest, OpensAnInstalledAppAndStreamsItsFirstWindow) {
    apps.entries = {{.id = "org.example.Viewer",
                     .name = "Viewer",
                     .location = "/usr/share/applications/org.example.Viewer.desktop"}};
    // The window does not exist at launch and turns up only after the server has looked for it, so
    // looking once is not enough.
    apps.onLaunch = [this](const fs::path&) {
        windows.addAfterLooks({.id = 5000,
                               .pid = 950,
                               .appID = "org.example.Viewer",
                               .appName = "Viewer",
                               .title = "Picture",
                               .frame = {300, 200, 800, 600}},
                              2);
    };
    say(device, msg::RequestInstalledApps{});
    run();
    ASSERT_FALSE(device.receivedOf<msg::InstalledApps>().empty());
    say(device, msg::OpenApp{"org.example.Viewer"});
    advance(2s);
    auto opened = device.receivedOf<msg::WindowOpened>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].window.id, 5000u);
    ASSERT_TRUE(capturer.last());
    // The device sent no `SelectWindow`: opening the app alone must lead to the capture of its
    // window.
    EXPECT_EQ(capturer.last()->window, 5000u);
}

TEST_F(HostServerPictureTest, AnAppThatRunsInATerminalOpensOnlyWhileTerminalsAreAllowed) {
    apps.entries = {{.id = "vim",
                     .name = "Vim",
                     .location = "/usr/share/applications/vim.desktop",
                     .runsInTerminal = true}};
    // Asks afresh and judges the newest list. Vim is the only entry, so a list that is not empty
    // contains it.
    auto listed = [&] {
        say(device, msg::RequestInstalledApps{});
        run();
        auto lists = device.receivedOf<msg::InstalledApps>();
        return !lists.empty() && !lists.back().apps.empty();
    };
    server->setAllowsTerminal(true);
    run();
    ASSERT_TRUE(listed());
    // Turned off after the device listed it: the old list opens nothing.
    server->setAllowsTerminal(false);
    run();
    // The device still holds the list with Vim in it, so the permission has to be checked when the
    // app is opened and not only when the list is made.
    say(device, msg::OpenApp{"vim"});
    run();
    EXPECT_TRUE(apps.launches.empty()) << "a terminal was opened";
    EXPECT_EQ(errors(), std::vector<std::string>{TerminalService::turnedOffText});
    EXPECT_FALSE(listed());
}

TEST_F(HostServerPictureTest, ATerminalsWindowIsListedAndShownOnlyWhileTerminalsAreAllowed) {
    constexpr platform::WindowID shellWindow = 5200;
    windows.add({.id = shellWindow,
                 .pid = 970,
                 .appID = "xterm",
                 .appName = "XTerm",
                 .windowClass = "XTerm",
                 .givesShell = true,
                 .title = "shell",
                 .frame = {100, 100, 600, 400}});
    // Asks for a new list each time, so the answer follows the setting as it is at that moment.
    auto listed = [&] {
        say(device, msg::RequestWindowList{});
        run();
        auto lists = device.receivedOf<msg::WindowList>();
        return !lists.empty() &&
               std::ranges::any_of(lists.back().windows, [](const auto& w) { return w.id == shellWindow; });
    };
    EXPECT_FALSE(listed()) << "listed while terminals are off";
    auto starts = capturer.starts.size();
    // An id that was not listed can still be picked, so the pick must be refused by itself.
    pick(shellWindow);
    EXPECT_EQ(capturer.starts.size(), starts) << "a terminal's window was shown";

    server->setAllowsTerminal(true);
    run();
    ASSERT_TRUE(listed());
    auto shown = pick(shellWindow);
    ASSERT_TRUE(shown && shown->window == shellWindow);
    frame();
    // Turned off while the device works in it: the picture, and with it the input, go.
    server->setAllowsTerminal(false);
    run();
    EXPECT_EQ(errors().back(), TerminalService::turnedOffText);
    EXPECT_FALSE(capturer.last()->running);
    EXPECT_FALSE(listed());
}

TEST_F(HostServerPictureTest, AnAppThatOpensATerminalInsideItselfGoesWithTheTerminals) {
    // Text goes to the shared app only while it has the focus. Without this line no keys would
    // arrive anyway, and the check for typed text below would pass for the wrong reason.
    poster.focus = editorPid;
    // The editor opened its terminal pane after the device's list was made: it is not shown.
    windows.window(editorWindow).givesShell = true;
    auto starts = capturer.starts.size();
    pick();
    EXPECT_EQ(capturer.starts.size(), starts) << "an app with a terminal open was shown";
    EXPECT_EQ(errors().back(), TerminalService::turnedOffText);

    // It opens one while the device works in it: the next keys go nowhere, the device is told, and
    // the picture ends.
    windows.window(editorWindow).givesShell = false;
    ASSERT_TRUE(pick());
    frame();
    windows.window(editorWindow).givesShell = true;
    // The pane opened after the pick was allowed, so the window has to be checked again when the
    // text arrives.
    say(device, msg::TypeText{0, "rm -rf ~"});
    advance(2s);
    EXPECT_TRUE(poster.linesStarting("type").empty()) << "keys reached the terminal";
    // One error from the refused pick and one from now: the blocked keys and the ended picture are
    // told together, not twice.
    EXPECT_EQ(errors().size(), 2U);
    EXPECT_FALSE(capturer.last()->running);
}

TEST_F(HostServerPictureTest, AnUnknownAppIsRefusedAndALateWindowIsNotStreamed) {
    say(device, msg::OpenApp{"org.example.Nowhere"});
    run();
    EXPECT_EQ(errors(), std::vector<std::string>{"That app isn't running on the Mac any more."});

    apps.entries = {{.id = "org.example.Slow", .name = "Slow", .location = "/x/org.example.Slow.desktop"}};
    say(device, msg::RequestInstalledApps{});
    run();
    apps.onLaunch = [this](const fs::path&) {
        windows.addAfterLooks(
            {.id = 6000, .pid = 960, .appID = "org.example.Slow", .title = "Slow", .frame = {0, 0, 500, 500}},
            1);
    };
    // The device picks another window before the app's window came: the late one is neither announced
    // nor streamed.
    device.transport->deliver(Message(msg::OpenApp{"org.example.Slow"}).framed());
    // Delivered right behind the request to open, with no `run` between, so the pick overtakes an
    // opening that is still waiting for its window.
    device.transport->deliver(Message(msg::SelectWindow{editorWindow}).framed());
    advance(2s);
    EXPECT_TRUE(device.receivedOf<msg::WindowOpened>().empty());
    EXPECT_EQ(capturer.last()->window, editorWindow);
}

}  // namespace
}  // namespace mirl
