// Returning fitted windows, the record in the settings, and recovery after a run that ended without
// returning them.

#include "tests/picture/FitterFixture.h"

namespace mirl::test {
namespace {

constexpr std::string_view example =
    R"({"windowID":4021,"pid":812,"original":[[100,80],[1200,800]],"current":[[1920,1120],[1109,2400]],)"
    R"("viewport":[1170,2532],"parked":true,"stowed":false,"corrections":0})";

std::string arrayOf(std::initializer_list<std::string_view> objects) {
    std::string text = "[";
    for (auto object : objects) {
        if (text.size() > 1) text += ",";
        text += object;
    }
    return text + "]";
}

TEST(FittedRecord, ReadsAndWritesTheExampleInShortestForm) {
    auto read = WindowFitter::decodeRecord(arrayOf({example}));
    ASSERT_TRUE(read.has_value());
    const auto& f = read->at(4021);
    EXPECT_EQ(f.pid, 812);
    EXPECT_EQ(f.original, (Rect{100, 80, 1200, 800}));
    EXPECT_EQ(f.current, (Rect{1920, 1120, 1109, 2400}));
    EXPECT_EQ(f.viewport, (Size{1170, 2532}));
    EXPECT_TRUE(f.parked);

    auto written = WindowFitter::encodeRecord({f});
    ASSERT_TRUE(written.has_value());
    EXPECT_NE(written->find(R"("original":[[100,80],[1200,800]])"), std::string::npos) << *written;
    EXPECT_EQ(WindowFitter::decodeRecord(*written)->at(4021), f);

    auto fraction = f;
    fraction.current.width = 1109.0047393364929;
    EXPECT_EQ(WindowFitter::decodeRecord(*WindowFitter::encodeRecord({fraction}))->at(4021), fraction);
    fraction.current.x = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(WindowFitter::encodeRecord({fraction}).has_value());
}

TEST(FittedRecord, TheFirstOfARepeatedIdWinsAndAnythingMalformedFails) {
    std::string second(example);
    second.replace(second.find("812"), 3, "999");
    auto read = WindowFitter::decodeRecord(arrayOf({example, second}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->at(4021).pid, 812);

    auto without = [](std::string_view key) {
        auto value = nlohmann::json::parse(example);
        value.erase(std::string(key));
        return "[" + value.dump() + "]";
    };
    for (const auto& bad :
         {std::string("not json"), std::string("{}"), without("corrections"), without("stowed"),
          std::string(R"([{"windowID":-1}])"), arrayOf({example, R"({"windowID":1})"})}) {
        EXPECT_FALSE(WindowFitter::decodeRecord(bad).has_value()) << bad;
    }
    std::string tooLarge(example);
    tooLarge.replace(tooLarge.find("4021"), 4, "4294967296");
    EXPECT_FALSE(WindowFitter::decodeRecord(arrayOf({tooLarge})).has_value());
}

TEST_F(FitterTest, AParkedWindowGoesHomeAndIsCheckedOnForEightSeconds) {
    addWindow(7);
    show(7);
    show(7, std::nullopt);
    EXPECT_EQ(frameOf(7), home);
    EXPECT_EQ(record().size(), 1U) << "on its way back";

    // Something moves it again: the check at 0.8 s puts it back.
    windows.window(7).frame.x = 2000;
    queue.advance(800ms);
    EXPECT_EQ(frameOf(7), home);
    queue.advance(7s);
    EXPECT_EQ(record().size(), 1U);
    queue.advance(1s);
    EXPECT_TRUE(record().empty());
}

TEST_F(FitterTest, AWindowFittedInPlaceKeepsWhatItsUserDid) {
    displays.canAdd = false;
    struct Case {
        const char* what;
        Rect change;  // added to the fitted frame
        Rect expected;
    };
    Rect fitted{home.x, 40, 1170.0 * 1040 / 2532, 1040};
    for (const auto& c : {
             Case{"dragged 50 pt", {50, 0, 0, 0}, {home.x + 50, 40, home.width, home.height}},
             Case{"dragged 2 pt", {2, 0, 0, 0}, home},
             Case{"resized", {0, 0, 100, 0}, {fitted.x, fitted.y, fitted.width + 100, fitted.height}},
         }) {
        SCOPED_TRACE(c.what);
        windows.close(7);
        addWindow(7);
        show(7);
        expectNear(frameOf(7), fitted);
        auto& frame = windows.window(7).frame;
        frame = {frame.x + c.change.x, frame.y + c.change.y, frame.width + c.change.width,
                 frame.height + c.change.height};
        show(7, std::nullopt);
        expectNear(frameOf(7), c.expected);
        EXPECT_TRUE(record().empty()) << "no checks follow";
    }
}

TEST_F(FitterTest, ReturningTheLastWindowStopsTheHoldTimer) {
    addWindow(7);
    show(7);
    fitter->returnWindow(7);
    fitter->returnWindow(7);  // not fitted any more: nothing happens
    queue.advance(10s);
    ASSERT_EQ(frameOf(7), home);
    windows.window(7).frame.x = 2000;
    queue.advance(1s);
    EXPECT_EQ(frameOf(7).x, 2000) << "nothing holds it any more";
}

TEST_F(FitterTest, AWindowShownAgainOnItsWayBackKeepsItsHome) {
    addWindow(7);
    show(7);
    show(7, std::nullopt);
    windows.window(7).frame = {1920, 1120, 1000, 1000};  // pulled back onto the display meanwhile
    show(7);
    EXPECT_EQ(record().at(7).original, home);
    int moves = windows.window(7).moves;
    queue.advance(800ms);
    EXPECT_EQ(windows.window(7).moves, moves) << "the pending check finds nothing to do";
}

TEST_F(FitterTest, AMaximisedWindowComesBackMaximised) {
    auto& w = addWindow(7, Rect{0, 0, 1920, 1080});
    w.maximised = true;
    w.restoredFrame = home;
    show(7);
    EXPECT_FALSE(windows.window(7).maximised);
    EXPECT_EQ(record().at(7).original, home);

    show(7, std::nullopt);
    EXPECT_TRUE(windows.window(7).maximised);
    int moves = windows.window(7).moves;
    queue.advance(10s);
    EXPECT_TRUE(windows.window(7).maximised);
    EXPECT_EQ(windows.window(7).moves, moves) << "the checks accept it maximised";
    EXPECT_EQ(windows.window(7).restoredFrame, home);
}

TEST_F(FitterTest, ReturnAllNowReturnsEveryWindowAndRemovesTheDisplay) {
    addWindow(7);
    addWindow(8, {300, 200, 1000, 700});
    show(7);
    show(8);
    fitter->returnAllNow();
    EXPECT_EQ(frameOf(7), home);
    EXPECT_EQ(frameOf(8), (Rect{300, 200, 1000, 700}));
    EXPECT_FALSE(displays.isVirtualPresent());
    EXPECT_EQ(record().size(), 2U) << "their checks would come after the end of the run";
}

class RecoveryTest : public FitterTest {
  protected:
    void store(const std::vector<WindowFitter::Fitted>& saved) {
        defaults.setString(WindowFitter::recordKey, *WindowFitter::encodeRecord(saved));
    }
    static WindowFitter::Fitted parked(platform::WindowID id, Rect current) {
        return {.windowID = id,
                .pid = int(id) + 1000,
                .original = home,
                .current = current,
                .viewport = phone,
                .parked = true};
    }
};

TEST_F(RecoveryTest, ReturnsWhatAnEarlierRunLeftParked) {
    Rect current{parking.x, parking.y, 1109, 2400};
    addWindow(7, current);                    // still at its fitted size: goes home
    addWindow(8, {500, 500, 900, 900});       // already home at another size: left alone
    auto& maximised = addWindow(9, current);  // was maximised before the crash
    maximised.markedUnmaximised = true;
    store({parked(7, current), parked(8, current), parked(9, current), parked(10, current)});  // 10 is gone

    fitter->recover();
    queue.runReady();
    EXPECT_EQ(frameOf(7), home);
    EXPECT_EQ(frameOf(8), (Rect{500, 500, 900, 900}));
    EXPECT_TRUE(windows.window(9).maximised);
    auto left = record();
    EXPECT_EQ(left.size(), 2U);
    EXPECT_TRUE(left.contains(7) && left.contains(9));
    queue.advance(8s);
    EXPECT_TRUE(record().empty());
}

TEST_F(RecoveryTest, AResizedWindowLeftOnTheInvisibleDisplayStillGoesHome) {
    fitter->ensureDisplay();
    queue.runReady();
    addWindow(7, {parking.x, parking.y, 700, 700});
    store({parked(7, {parking.x, parking.y, 1109, 2400})});
    fitter->recover();
    queue.runReady();
    EXPECT_EQ(frameOf(7), home);
}

TEST_F(RecoveryTest, AWindowLeftMidFitOnTheScreenOfAKilledRunGoesHomeAtItsSize) {
    addWindow(7);
    std::optional<std::string> leftByAKill;
    windows.onResize = [&](platform::WindowID) {
        if (!leftByAKill) leftByAKill = defaults.string(WindowFitter::recordKey);
    };
    show(7);
    windows.onResize = nullptr;
    ASSERT_TRUE(leftByAKill);
    // The run ends as the window takes the device's size, before the record has that size. The next
    // start takes away the screen it left behind, and the platform puts the window, at that size, in
    // the middle of the main screen.
    Rect fitted = frameOf(7);
    Rect moved{std::max(0.0, 960 - fitted.width / 2), std::max(0.0, 540 - fitted.height / 2), fitted.width,
               fitted.height};
    // Had it not lain there (a window that the person had in reach since), it would stay as it is.
    for (bool leftBehind : {true, false}) {
        windows.window(7).frame = moved;
        defaults.setString(WindowFitter::recordKey, *leftByAKill);
        displays.leftoverWindows = leftBehind ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{};
        fitter = makeFitter();
        fitter->ensureDisplay();
        fitter->recover();
        queue.runReady();
        EXPECT_EQ(frameOf(7), leftBehind ? home : moved) << "left behind: " << leftBehind;
    }
}

TEST_F(RecoveryTest, WindowsThisRunFittedAlreadyStayFitted) {
    addWindow(7);
    show(7);
    Rect shown = frameOf(7);
    addWindow(8, {parking.x, parking.y, 1109, 2400});
    auto saved = record();
    store({saved.at(7), parked(8, {parking.x, parking.y, 1109, 2400})});
    fitter->recover();
    queue.runReady();
    EXPECT_EQ(frameOf(7), shown) << "still shown";
    EXPECT_EQ(frameOf(8), home);
    EXPECT_TRUE(record().contains(7));
}

TEST_F(RecoveryTest, AMaximisedWindowIsRecordedBeforeItIsUnmaximised) {
    auto& w = addWindow(7, Rect{0, 0, 1920, 1080});
    w.maximised = true;
    w.restoredFrame = home;
    std::optional<std::string> leftByAKill;
    windows.onUnmaximise = [&](platform::WindowID) {
        leftByAKill = defaults.string(WindowFitter::recordKey);
    };
    show(7);
    ASSERT_TRUE(leftByAKill && WindowFitter::decodeRecord(*leftByAKill).value().contains(7));

    // The run ends just as the window is un-maximised; the next one maximises it again.
    windows.onUnmaximise = nullptr;
    fitter = makeFitter();
    windows.window(7).frame = home;
    defaults.setString(WindowFitter::recordKey, *leftByAKill);
    fitter->recover();
    queue.runReady();
    EXPECT_TRUE(windows.window(7).maximised);
    EXPECT_EQ(windows.window(7).restoredFrame, home);
}

TEST_F(RecoveryTest, AMalformedRecordIsLeftAsItIs) {
    addWindow(7, {parking.x, parking.y, 1109, 2400});
    std::string bad = R"([{"windowID":7,"pid":1007}])";
    defaults.setString(WindowFitter::recordKey, bad);
    fitter->recover();
    queue.runReady();
    EXPECT_EQ(defaults.string(WindowFitter::recordKey), bad);
    EXPECT_EQ(frameOf(7).x, parking.x);
}

}  // namespace
}  // namespace mirl::test
