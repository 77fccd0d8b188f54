// The remote window view under the offscreen platform: its layout, its input rules with synthetic Qt
// events, and its painting in a grab of the widget. The picture comes from a video sink over a fake
// decoder, and the view's delayed steps run on a manual queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <map>

#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "tests/fakes/FakeVideoDecoder.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/viewer/PaintCounter.h"

namespace mirl {
namespace {

// The same parameter bytes go with each size the tests configure, because the fake decoder takes
// its picture size from its state instead.
const Bytes sps = {0x67, 0x42, 0xC0, 0x0A, 0xD9, 0x04, 0x7A, 0x10, 0x00, 0x00, 0x03,
                   0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x28, 0xF1, 0x22, 0x64, 0x80};
const Bytes pps = {0x68, 0xCB, 0x83, 0xCB, 0x20};

/// The evdev keycodes of a few keys, as an X server reports them.
class FakeKeyNames final : public platform::KeyNames {
  public:
    // A scan code missing from the table has no name, which is how the key tests get keys without
    // a position, such as 200 and 201.
    std::optional<std::string> nameOf(std::uint32_t scanCode) override {
        static const std::map<std::uint32_t, std::string> names = {
            {24, "AD01"}, {25, "AD02"}, {38, "AC01"}, {54, "AB03"}, {36, "RTRN"}, {23, "TAB"}, {50, "LFSH"}};
        auto found = names.find(scanCode);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }
};

TEST(PictureLayout, FitsCentresAndCropsToTheWindow) {
    struct Case {
        const char* what;
        Size bounds, video;
        PictureRect window;
        // `content` is where the visible part lands in the view; `picture` is where the whole
        // video would lie at the same scale, and it may reach beyond the view.
        Rect content, picture;
        bool rounded;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // For the centre quarter, the visible part is 100 by 50 pixels and grows four times to fill
    // 400 by 200. The whole picture is then 800 by 400 and starts a quarter of that before the
    // view, at (-200, -100).
    const Case cases[] = {
        {"letterboxed",
         {400, 300},
         {200, 100},
         PictureRect::full(),
         {0, 50, 400, 200},
         {0, 50, 400, 200},
         true},
        {"pillarboxed",
         {400, 300},
         {100, 100},
         PictureRect::full(),
         {50, 0, 300, 300},
         {50, 0, 300, 300},
         true},
        {"the centre quarter",
         {400, 200},
         {200, 100},
         {0.25F, 0.25F, 0.5F, 0.5F},
         {0, 0, 400, 200},
         {-200, -100, 800, 400},
         false},
        {"a zero window", {400, 200}, {200, 100}, {0, 0, 0, 0}, {0, 0, 400, 200}, {0, 0, 400, 200}, true},
        {"a window of no number",
         {400, 200},
         {200, 100},
         {nan, 0, 1, 1},
         {0, 0, 400, 200},
         {0, 0, 400, 200},
         true},
    };
    for (const auto& c : cases) {
        auto layout = PictureLayout::make(c.bounds, c.video, c.window);
        // A zero or not-a-number window still gives a layout, that of the full picture.
        ASSERT_TRUE(layout) << c.what;
        EXPECT_EQ(layout->content, c.content) << c.what;
        EXPECT_EQ(layout->picture, c.picture) << c.what;
        EXPECT_EQ(layout->rounded, c.rounded) << c.what;
    }
    // An empty video, bounds without width or an infinite size leave nothing to divide by or fit,
    // so there is no layout at all.
    EXPECT_FALSE(PictureLayout::make({400, 300}, {}, PictureRect::full()));
    EXPECT_FALSE(PictureLayout::make({0, 300}, {200, 100}, PictureRect::full()));
    EXPECT_FALSE(
        PictureLayout::make({400, 300}, {std::numeric_limits<double>::infinity(), 100}, PictureRect::full()));
}

TEST(PictureLayout, MapsPointsIntoThePictureClampedOrNot) {
    auto full =
        *PictureLayout::make({400, 300}, {200, 100}, PictureRect::full());  // content (0, 50, 400, 200)
    // The whole picture lies at (-200, -100, 800, 400) here, so the view's corner is a quarter of
    // the way into it.
    auto quarter = *PictureLayout::make({400, 200}, {200, 100}, {0.25F, 0.25F, 0.5F, 0.5F});
    struct Case {
        const char* what;
        const PictureLayout& layout;
        Point at;
        bool clamped;
        // Empty when the point lies outside the content and is not clamped.
        std::optional<NormalizedPoint> expected;
    };
    // The content includes its left and top edges but not its right and bottom ones, so x = 400 is
    // outside. Clamping stops half a point short of those edges, at 399.5 of 400 and 199.5 of 200,
    // so that the result stays below 1.
    const Case cases[] = {
        {"the top-left corner", full, {0, 50}, false, NormalizedPoint{0, 0}},
        {"the middle", full, {200, 150}, false, NormalizedPoint{0.5F, 0.5F}},
        {"in the letterbox", full, {200, 20}, false, std::nullopt},
        {"on the right edge", full, {400, 150}, false, std::nullopt},
        {"beyond the bottom right, clamped",
         full,
         {500, 400},
         true,
         NormalizedPoint{399.5F / 400, 199.5F / 200}},
        {"above the top left, clamped", full, {-5, 0}, true, NormalizedPoint{0, 0}},
        {"the middle of a part", quarter, {200, 100}, false, NormalizedPoint{0.5F, 0.5F}},
        {"the corner of a part", quarter, {0, 0}, false, NormalizedPoint{0.25F, 0.25F}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout.map(c.at, c.clamped), c.expected) << c.what;
}

/// A video sink over the fake decoder, and the queues that the test runs by hand.
struct FakeFeed {
    // Declared before the queues, which keep time by it; the sink comes after the queues and
    // decoders it is built on.
    test::ManualClock clock;
    test::ManualQueue main{clock}, decode{clock};
    // Runs both queues together, since a picture passes from the decode queue back to the main
    // one.
    test::ManualQueues queues{clock, {&main, &decode}};
    test::FakeVideoDecoders decoders;
    VideoSink sink{main, decoders, decode};
    FakeKeyNames keyNames;
};

// FakeFeed is a base and not a member, so the sink, queue and key names exist before the view that
// is built from them.
class RemoteMirlViewTest : public ::testing::Test, protected FakeFeed {
  protected:
    RemoteMirlViewTest() {
        view.onClick = [this](NormalizedPoint p, std::uint8_t button, std::uint8_t count, KeyModifiers m) {
            clicks.push_back({p, button, count, m});
        };
        view.onDrag = [this](Scroll::Phase phase, NormalizedPoint p, KeyModifiers) {
            drags.emplace_back(phase, p);
        };
        view.onWheel = [this](WheelStep s) { wheels.push_back(s); };
        view.onHover = [this](std::optional<NormalizedPoint> p) { hovers.push_back(p); };
        view.onKey = [this](std::uint16_t code, KeyModifiers m) { keys.emplace_back(code, m); };
        view.onText = [this](Text t) { texts.push_back(t); };
        view.onSize = [this](Size s) { sizes.push_back(s); };
        // The callbacks are in place before the view is sized and shown, so its first size is
        // recorded too.
        showPicture(200, 100);
        view.resize(400, 300);  // content (0, 50, 400, 200), two points a picture pixel
        view.show();
        // The view reports hovering only while its window is the active one.
        QApplication::setActiveWindow(&view);
        settle();
    }

    void showPicture(int width, int height, std::uint8_t tag = 1) {
        // The decoder's size is set before the frame is offered, so that the decoded picture has
        // the size just configured.
        decoders.state->width = width;
        decoders.state->height = height;
        sink.configure({width, height, sps, pps});
        sink.enqueue({0, true, test::fakeFrame(tag)});
        queues.run();
    }
    void settle() {
        // Qt's events go first, because handling them can put work on the manual queues. Running
        // the queues does only what is due; delayed steps need queues.advance.
        QApplication::processEvents();
        queues.run();
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton, std::uint64_t time = 0,
               Qt::KeyboardModifiers modifiers = {}) {
        // A release reports no button still held, while a press or a drag reports its own.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        if (type == QEvent::MouseMove && button == Qt::NoButton) held = Qt::NoButton;
        QMouseEvent event(type, at, view.mapToGlobal(at), button, held, modifiers);
        // Presses are counted by the event's own time, so the tests choose it and do not depend on
        // how fast they run.
        event.setTimestamp(time);
        // Delivered before this returns, so the callbacks have already recorded their results.
        QApplication::sendEvent(&view, &event);
    }
    void click(QPointF at, std::uint64_t time = 0) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, time);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, time);
    }
    /// Presses a key; true when the view took it.
    bool key(int qtKey, std::uint32_t scanCode, Qt::KeyboardModifiers modifiers = {}, QString text = {},
             std::uint32_t nativeModifiers = 0) {
        // The scan code tells the key's position, and the native modifiers carry what Qt's own
        // modifiers leave out.
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, nativeModifiers, text);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }

    struct Click {
        NormalizedPoint at;
        std::uint8_t button, count;
        KeyModifiers modifiers;
        bool operator==(const Click&) const = default;
    };

    RemoteMirlView view{sink, main, keyNames};
    std::vector<Click> clicks;
    std::vector<std::pair<Scroll::Phase, NormalizedPoint>> drags;
    std::vector<WheelStep> wheels;
    // An empty entry says that the hover ended.
    std::vector<std::optional<NormalizedPoint>> hovers;
    std::vector<std::pair<std::uint16_t, KeyModifiers>> keys;
    std::vector<Text> texts;
    std::vector<Size> sizes;
};

TEST_F(RemoteMirlViewTest, AnnouncesItselfTakesFocusAndOpensNoMenu) {
    EXPECT_FALSE(view.accessibleName().isEmpty());
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    // With this policy right presses reach the view itself, which sends them to the host as
    // clicks.
    EXPECT_EQ(view.contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(RemoteMirlViewTest, ClicksOnReleaseAtThePressAndCountsQuickPresses) {
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, 1000,
          Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(clicks.empty());
    mouse(QEvent::MouseMove, {103, 100}, Qt::LeftButton, 1010);  // exactly 3 points: still a click
    // Released at 103, but the click is expected at the press: 100 of 400 across, and 100 less the
    // 50 of letterbox, of 200 down, which is 0.25 both ways.
    mouse(QEvent::MouseButtonRelease, {103, 100}, Qt::LeftButton, 1020);
    // Pressed 100 ms after the first press at the same place, so it counts as the second of a
    // pair.
    click({100, 100}, 1100);
    click({300, 200}, 5000);  // long after
    ASSERT_EQ(clicks.size(), 3U);
    // Control on this keyboard becomes command on the host, and further down Meta becomes control.
    EXPECT_EQ(clicks[0], (Click{{0.25F, 0.25F}, 0, 1, {KeyModifiers::command, KeyModifiers::shift}}));
    EXPECT_EQ(clicks[1].count, 2);
    EXPECT_EQ(clicks[2].count, 1);
    EXPECT_TRUE(drags.empty());

    // The count is one byte and stops at 255; if it wrapped, 300 quick presses would end far
    // lower.
    for (int i = 0; i < 300; ++i) click({100, 100}, 10'000 + std::uint64_t(i));
    EXPECT_EQ(clicks.back().count, 255);

    // The right button clicks on the press, without waiting for a release, and is sent as button
    // 1.
    mouse(QEvent::MouseButtonPress, {200, 150}, Qt::RightButton, 20'000, Qt::MetaModifier);
    EXPECT_EQ(clicks.back(), (Click{{0.5F, 0.5F}, 1, 1, KeyModifiers::control}));
}

TEST_F(RemoteMirlViewTest, DragsPastThreePointsClampedToThePicture) {
    mouse(QEvent::MouseButtonPress, {100, 100});
    // Just over the 3 points allowed for a click. This one move gives two events: the beginning,
    // placed at the original press, and a change.
    mouse(QEvent::MouseMove, {103.1, 100});
    mouse(QEvent::MouseMove, {600, 400});
    mouse(QEvent::MouseButtonRelease, {600, 400});
    ASSERT_EQ(drags.size(), 4U);
    EXPECT_EQ(drags[0], std::pair(Scroll::Phase::began, NormalizedPoint{0.25F, 0.25F}));
    EXPECT_EQ(drags[1].first, Scroll::Phase::changed);
    // The release lies outside the picture, so it ends the drag half a point inside the bottom
    // right corner.
    EXPECT_EQ(drags[3], std::pair(Scroll::Phase::ended, NormalizedPoint{399.5F / 400, 199.5F / 200}));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(RemoteMirlViewTest, APressOutsideThePictureSendsNothing) {
    mouse(QEvent::MouseButtonPress, {200, 20});  // the letterbox above
    // The held pointer enters the picture, but a gesture belongs to where it was pressed, so no
    // drag starts.
    mouse(QEvent::MouseMove, {200, 150});
    mouse(QEvent::MouseButtonRelease, {200, 150});
    // The picture ends at y = 250, so this is the letterbox below; the right button follows the
    // same rule.
    mouse(QEvent::MouseButtonPress, {200, 290}, Qt::RightButton);
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(drags.empty());
}

TEST_F(RemoteMirlViewTest, WheelsInLinesOrInFractionsOfThePicture) {
    // An angle of 120 is one notch of a wheel, so -240 without a pixel delta gives -2 lines.
    QWheelEvent notch({200, 150}, view.mapToGlobal(QPointF(200, 150)), {}, {0, -240}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &notch);
    // Pixel deltas become fractions of the picture as shown: 40 of 400 and 20 of 200 are both 0.1.
    // The pointer is beyond the right edge and is clamped.
    QWheelEvent precise({600, 150}, view.mapToGlobal(QPointF(600, 150)), {40, 20}, {40, 20}, Qt::NoButton, {},
                        Qt::ScrollUpdate, false);
    QApplication::sendEvent(&view, &precise);
    QWheelEvent coasting({200, 150}, view.mapToGlobal(QPointF(200, 150)), {0, 4}, {0, 4}, Qt::NoButton, {},
                         Qt::ScrollMomentum, false);
    QApplication::sendEvent(&view, &coasting);
    ASSERT_EQ(wheels.size(), 3U);
    EXPECT_EQ(wheels[0], (WheelStep{{0.5F, 0.5F}, 0, -2, 0, 0, true}));
    EXPECT_EQ(wheels[1], (WheelStep{{399.5F / 400, 0.5F}, 0.1F, 0.1F, WheelStep::changed, 0, false}));
    // Coasting fills the momentum field and leaves the phase at 0, so the host can tell it from
    // fingers still moving.
    EXPECT_EQ(wheels[2].phase, 0);
    EXPECT_EQ(wheels[2].momentum, WheelStep::changed);
}

TEST_F(RemoteMirlViewTest, HoversAtMostOncePerIntervalWithTheLatestPoint) {
    // The first move only schedules a flush; later moves inside the picture replace the point that
    // it will send.
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton);
    mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton);
    mouse(QEvent::MouseMove, {200, 20}, Qt::NoButton);  // outside: ignored
    EXPECT_TRUE(hovers.empty());
    queues.advance(RemoteMirlView::hoverInterval);
    EXPECT_EQ(hovers, (std::vector<std::optional<NormalizedPoint>>{NormalizedPoint{0.5F, 0.5F}}));

    // Leaving says so at once, and the flush already scheduled sends nothing.
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    // The move to (100, 100) was still waiting when the pointer left, so that point is never sent.
    EXPECT_EQ(hovers.back(), std::nullopt);
    queues.advance(RemoteMirlView::hoverInterval);
    EXPECT_EQ(hovers.size(), 2U);
}

TEST_F(RemoteMirlViewTest, SendsNoHoverWhileItsWindowIsNotTheActiveOne) {
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);  // before the scheduled flush
    // The activation counts when the flush runs and not just at the move, so the point waiting
    // from before is dropped.
    queues.advance(RemoteMirlView::hoverInterval);
    mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton);
    queues.advance(RemoteMirlView::hoverInterval);
    EXPECT_TRUE(hovers.empty());

    QApplication::setActiveWindow(&view);
    mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton);
    queues.advance(RemoteMirlView::hoverInterval);
    EXPECT_EQ(hovers, (std::vector<std::optional<NormalizedPoint>>{NormalizedPoint{0.5F, 0.5F}}));

    // Losing the activation with the pointer still over the picture ends the hover, once.
    QApplication::setActiveWindow(&other);
    // Being active again reports nothing without a move, so the next loss has no hover to end and
    // adds no second empty entry.
    QApplication::setActiveWindow(&view);
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(hovers,
              (std::vector<std::optional<NormalizedPoint>>{NormalizedPoint{0.5F, 0.5F}, std::nullopt}));
}

TEST_F(RemoteMirlViewTest, ReportsItsSizeOnceResizingPausesAndOnlyWhenItChanged) {
    // The first size is reported without waiting; only later changes wait for the pause.
    EXPECT_EQ(sizes, (std::vector<Size>{{400, 300}}));
    view.resize(500, 300);
    settle();
    view.resize(600, 300);
    settle();
    // Settling delivers the resize events but does not move the clock, so the pause has not passed
    // yet.
    EXPECT_EQ(sizes.size(), 1U);
    queues.advance(RemoteMirlView::resizeSettle);
    // Only the last width is reported; 500 is skipped because another resize followed within the
    // pause.
    EXPECT_EQ(sizes.back(), (Size{600, 300}));
    view.resize(40, 300);  // too small to report
    settle();
    queues.advance(RemoteMirlView::resizeSettle);
    view.resize(600, 300);  // back to what was reported
    settle();
    queues.advance(RemoteMirlView::resizeSettle);
    // The size 600 by 300 equals the last one reported, as the small one in between was never
    // sent, so the count stays at two.
    EXPECT_EQ(sizes.size(), 2U);
}

TEST_F(RemoteMirlViewTest, SendsKeysByPositionAndWhatNoKeySaysAsText) {
    // With either bit set, the text counts and not the position: scan code 24 with altGr sends
    // "@", though it has a position name.
    constexpr std::uint32_t altGr = 0x80, secondGroup = 0x2000;
    struct Case {
        const char* what;
        int qtKey;
        std::uint32_t scanCode;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::uint32_t native;
        // What should be sent: a position code with modifiers, or text. When both are empty,
        // `taken` tells a key swallowed in silence from one left to the viewer.
        std::optional<std::pair<std::uint16_t, KeyModifiers>> key;
        std::optional<Text> typed;
        bool taken;
    };
    // The code follows the key's position name: scan code 38 is AC01 and gives 0, 54 is AB03 and
    // gives 8. The control characters that Qt supplies as text for Ctrl with a letter are not
    // sent.
    const Case cases[] = {
        {"a letter", Qt::Key_A, 38, {}, "a", 0, std::pair(0, KeyModifiers()), {}, true},
        {"Ctrl-C",
         Qt::Key_C,
         54,
         Qt::ControlModifier,
         "\x03",
         0,
         std::pair(8, KeyModifiers::command),
         {},
         true},
        {"Ctrl-W stays", Qt::Key_W, 25, Qt::ControlModifier, "\x17", 0, {}, {}, false},
        {"Ctrl-Q stays", Qt::Key_Q, 24, Qt::ControlModifier, "\x11", 0, {}, {}, false},
        {"Ctrl-Shift-W goes",
         Qt::Key_W,
         25,
         Qt::ControlModifier | Qt::ShiftModifier,
         "\x17",
         0,
         std::pair(13, KeyModifiers{KeyModifiers::command, KeyModifiers::shift}),
         {},
         true},
        {"Super-Alt-Return",
         Qt::Key_Return,
         36,
         Qt::MetaModifier | Qt::AltModifier,
         "\r",
         0,
         std::pair(36, KeyModifiers{KeyModifiers::control, KeyModifiers::option}),
         {},
         true},
        {"Tab", Qt::Key_Tab, 23, {}, "\t", 0, std::pair(48, KeyModifiers()), {}, true},
        {"AltGr-Q types @", Qt::Key_At, 24, {}, "@", altGr, {}, Text("@"), true},
        {"a letter of a second layout", Qt::Key_unknown, 38, {}, "ф", secondGroup, {}, Text("ф"), true},
        {"a key with no position", Qt::Key_unknown, 200, {}, "é", 0, {}, Text("é"), true},
        {"Shift alone", Qt::Key_Shift, 50, Qt::ShiftModifier, "", 0, {}, {}, true},
        {"an unknown key that types nothing", Qt::Key_unknown, 201, {}, "", 0, {}, {}, false},
    };
    for (const auto& c : cases) {
        keys.clear();
        texts.clear();
        EXPECT_EQ(key(c.qtKey, c.scanCode, c.modifiers, c.text, c.native), c.taken) << c.what;
        EXPECT_EQ(keys.empty() ? std::nullopt : std::optional(keys.back()), c.key) << c.what;
        EXPECT_EQ(texts.empty() ? std::nullopt : std::optional(texts.back()), c.typed) << c.what;
        // One press sends a key or text but not both, or the host would type the character twice.
        EXPECT_LE(keys.size() + texts.size(), 1U) << c.what;
    }
}

TEST_F(RemoteMirlViewTest, TakesEveryShortcutButTheViewersOwn) {
    auto overrides = [&](int qtKey, Qt::KeyboardModifiers modifiers) {
        // Qt asks with this event before it runs a shortcut; accepting it makes the key arrive as
        // an ordinary press instead.
        QKeyEvent event(QEvent::ShortcutOverride, qtKey, modifiers);
        // Events start out accepted, so this is cleared first to make sure that an accepted answer
        // comes from the view.
        event.ignore();
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(overrides(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(overrides(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier));
    // Plain Ctrl-W and Ctrl-Q stay free for the viewer's own shortcuts, while Shift with Ctrl-W
    // sends it to the host.
    EXPECT_FALSE(overrides(Qt::Key_W, Qt::ControlModifier));
    EXPECT_FALSE(overrides(Qt::Key_Q, Qt::ControlModifier));
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // Saving opens the buffer and writes through it into `bytes`.
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(RemoteMirlViewTest, ShowsTheHostsCursorOrTheArrowForAnythingUnreadable) {
    auto cursor = [](const QByteArray& bytes, Size size) {
        return HostCursor{Bytes(bytes.begin(), bytes.end()), size, {4, 4}};
    };
    // The image has twice the pixels of the stated size in each direction, as for a dense screen.
    view.setHostCursor(cursor(png(32, 32), {16, 16}));
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    struct Case {
        const char* what;
        HostCursor host;
    };
    // The first case keeps 40 bytes, enough for the PNG's signature and header but not for its
    // pixels. The others fail on the contents, the stated size or the image's own width.
    const Case cases[] = {
        {"broken", cursor(png(32, 32).left(40), {16, 16})},
        {"not an image", cursor("hello", {16, 16})},
        {"an absurd size", cursor(png(32, 32), {1e9, 16})},
        {"no size", cursor(png(32, 32), {0, 16})},
        {"a size of no number", cursor(png(32, 32), {std::nan(""), 16})},
        {"a huge image", cursor(png(5000, 10), {16, 16})},
    };
    for (const auto& c : cases) {
        // A good cursor is set first, so the arrow must come from refusing the next one and cannot
        // be left from the case before.
        view.setHostCursor(cursor(png(8, 8), {8, 8}));
        view.setHostCursor(c.host);
        EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor) << c.what;
    }
    view.setHostCursor(std::nullopt);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RemoteMirlViewTest, PaintsEachNewPictureAtOnce) {
    test::PaintCounter counter(view);
    // Lets paints still pending from the setup happen now, so that they are not counted for the
    // new picture.
    settle();
    int before = counter.paints;
    sink.enqueue({0, false, test::fakeFrame(2)});
    queues.run();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, before + 1);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, before + 1);  // and nothing more until the next picture
}

/// Whether the grab shows the checkerboard exactly, over the rectangle given.
bool exactCheckerboard(const QImage& grab, QRect area, QPoint pictureOrigin) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            int px = x - pictureOrigin.x(), py = y - pictureOrigin.y();
            // Squares whose coordinates add up to an odd number are white. A negative odd sum
            // leaves -1, which also counts as true, so the origin may lie inside the area.
            QRgb expected = (px + py) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // The alpha byte is masked out, so only the colours are compared.
            if ((grab.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) return false;
        }
    return true;
}

TEST_F(RemoteMirlViewTest, DrawsPixelForPixelAtItsOwnSizeAndSmoothsOtherwise) {
    decoders.state->checkered = true;
    // The height of 101 in a view of 102 leaves one spare point, half above and half below the
    // picture.
    showPicture(200, 101, 0);  // an odd height: the picture sits half a point off the grid
    view.resize(200, 102);
    settle();
    // The grey picture before lies on top until it has faded out.
    EXPECT_EQ(qGray(view.grab().toImage().pixel(51, 50)), 0x80);
    // Once the fade is over, nothing of the old picture is blended into the pixels compared next.
    queues.advance(VideoSink::fadeDuration);
    auto grab = view.grab().toImage();
    // The half point may be rounded up or down, so either origin will do. Drawn without rounding,
    // neighbouring rows would mix into grey and match neither.
    EXPECT_TRUE(exactCheckerboard(grab, {20, 20, 160, 60}, {0, 1}) ||
                exactCheckerboard(grab, {20, 20, 160, 60}, {0, 0}));

    // The scale is now 1.5, so one picture pixel no longer covers whole view pixels.
    view.resize(300, 152);
    settle();
    grab = view.grab().toImage();
    EXPECT_FALSE(exactCheckerboard(grab, {20, 20, 160, 60}, {0, 0}));
    int greys = 0;
    for (int x = 20; x < 180; ++x) {
        int level = qGray(grab.pixel(x, 50));
        // Enlarging by repeating pixels would give pure black and white, so a level between 40 and
        // 215 shows smoothing; more than 100 of the 160 pixels must have one.
        greys += level > 40 && level < 215;
    }
    EXPECT_GT(greys, 100);  // smoothed, not a blocky doubling
}

TEST_F(RemoteMirlViewTest, RoundsTheCornersOfTheWholePictureAndLeavesAPartUncut) {
    // The view is now exactly as large as the picture, so its corner pixel is the picture's
    // corner.
    view.resize(200, 100);
    settle();
    QColor behind = view.palette().color(view.backgroundRole());
    // Grabs anew on each call, so it can be used again after the view has changed.
    auto corner = [&] { return QColor(view.grab().toImage().pixel(0, 0)); };
    EXPECT_EQ(corner().rgb() & 0xFFFFFF, behind.rgb() & 0xFFFFFF);
    EXPECT_EQ(QColor(view.grab().toImage().pixel(100, 50)).red(), 0x80);
    view.setWindowRect({0.25F, 0.25F, 0.5F, 0.5F});
    // The same corner is now grey, because a part of the picture is not rounded.
    EXPECT_EQ(corner().red(), 0x80);
    // A part of the picture is not cut out of it either: what lies around it shows beside it.
    view.resize(400, 100);
    settle();
    // The part is drawn at (100, 0, 200, 100), so x = 50 lies beside it, but the whole picture
    // spans the full width of 400 at that scale.
    EXPECT_EQ(QColor(view.grab().toImage().pixel(50, 50)).red(), 0x80);
}

TEST_F(RemoteMirlViewTest, GoesBlankOnReset) {
    sink.reset();
    settle();
    QColor behind = view.palette().color(view.backgroundRole());
    // This was the middle of the picture, and now it shows the widget's background.
    EXPECT_EQ(QColor(view.grab().toImage().pixel(200, 150)).rgb() & 0xFFFFFF, behind.rgb() & 0xFFFFFF);
}

/// Answers every mark at once, and counts what it was asked.
struct CountingFence final : platform::PaintFence {
    int marks = 0, waits = 0;
    void mark() override { ++marks; }
    // Answering true at once keeps the test from blocking, and the count shows how often the view
    // asked.
    bool waitForMark() override {
        ++waits;
        return true;
    }
};

/// The view inside a window that fills its background, as the viewer's window does, off the window's
/// corner; each new picture swaps grey for a checkerboard or back, so that every pixel of it changes.
class RemoteMirlViewAtOnceTest : public ::testing::Test, protected FakeFeed {
  protected:
    RemoteMirlViewAtOnceTest() {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // Unlike the black, white and grey of the pictures, so background showing through or
        // painted over by mistake changes the comparison.
        palette.setColor(QPalette::Window, QColor(30, 90, 160));
        window.setPalette(palette);
        window.resize(460, 330);
        // Away from the window's corner, so drawing at the view's own coordinates without this
        // offset would land in the wrong place.
        view.setGeometry(7, 5, 420, 300);
        view.setPaintFence(&fence);
        window.show();
        QApplication::processEvents();
    }
    void showPicture(int width, int height) {
        decoders.state->width = width;
        decoders.state->height = height;
        sink.configure({width, height, sps, pps});
        sink.enqueue({0, true, test::fakeFrame(1)});
        settle();
        // A new size starts a fade, during which pictures are left to the toolkit; it has to end
        // before the tests count paints.
        queues.advance(VideoSink::fadeDuration);
        settle();
    }
    void settle() {
        // The queues go first here: they decode and hand over the picture, and then Qt delivers
        // any paint the view asked for in response.
        queues.run();
        QApplication::processEvents();
    }
    /// Offers the next picture and gives how many times the toolkit painted the view for it.
    int nextPicture() {
        decoders.state->checkered = !decoders.state->checkered;
        // Sees only paint events, so 0 means that the view drew the picture into the window by
        // itself.
        test::PaintCounter counter(view);
        sink.enqueue({0, false, test::fakeFrame(++tag)});
        settle();
        return counter.paints;
    }
    // The cast relies on the window's backing store being a plain image, as it is under the
    // offscreen platform. The copy keeps the pixels as they are now, because the next paint writes
    // into the same image.
    QImage windowImage() { return static_cast<QImage*>(window.backingStore()->paintDevice())->copy(); }

    CountingFence fence;
    QWidget window;
    // Declared after the window and the fence, so it is destroyed before them. A child that
    // outlived its parent would be deleted by the window although it is a member.
    RemoteMirlView view{sink, main, keyNames, &window};
    std::uint8_t tag = 1;
};

TEST_F(RemoteMirlViewAtOnceTest, DrawsEachNewPictureAtOnceAsTheToolkitWould) {
    struct Case {
        const char* what;
        int width, height;
        PictureRect part;
    };
    const Case cases[] = {
        {"pixel for pixel, rounded", 420, 300, PictureRect::full()},
        {"scaled down, letterboxed", 611, 307, PictureRect::full()},
        {"scaled up, pillarboxed", 101, 150, PictureRect::full()},
        {"a part, uncut", 300, 200, {0.1F, 0.2F, 0.7F, 0.5F}},
    };
    for (const auto& c : cases) {
        view.setWindowRect(c.part);
        showPicture(c.width, c.height);
        int waits = fence.waits;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(nextPicture(), 0) << c.what;
            auto direct = windowImage();
            // Paints the same picture again through the toolkit, at once; the window must then
            // hold the very pixels drawn directly.
            view.repaint();
            EXPECT_TRUE(windowImage() == direct) << c.what << ", picture " << i;
        }
        // One wait for each of the three pictures drawn in place, and none for the repaints
        // between them.
        EXPECT_EQ(fence.waits, waits + 3) << c.what;
    }
}

TEST_F(RemoteMirlViewAtOnceTest, LeavesToTheToolkitWhatItCannotDrawInPlace) {
    showPicture(420, 300);
    EXPECT_EQ(nextPicture(), 0);
    // A new size fades the old picture out over the new one.
    decoders.state->width = 400;
    sink.configure({400, 300, sps, pps});
    sink.enqueue({0, true, test::fakeFrame(9)});
    settle();
    // Confirms that the fade is running, so the paint counted next is due to it.
    EXPECT_TRUE(sink.fading());
    EXPECT_EQ(nextPicture(), 1);
    queues.advance(VideoSink::fadeDuration);
    settle();
    EXPECT_EQ(nextPicture(), 0);
    // A banner over the picture is drawn over each picture by the toolkit.
    QWidget banner(&window);
    // Placed in the window's coordinates, well inside the view, which spans from (7, 5) to (427,
    // 305).
    banner.setGeometry(100, 100, 50, 20);
    banner.show();
    // Lets the paints caused by showing the banner pass, so that the count below is for the
    // picture alone.
    settle();
    EXPECT_EQ(nextPicture(), 1);
    banner.hide();
    settle();
    EXPECT_EQ(nextPicture(), 0);
    // A resized view waits for the toolkit's paint of its new size.
    view.resize(300, 200);
    // Not settled after the resize on purpose: the paint for the new size and the one for this
    // picture come as a single event, after which drawing in place resumes.
    EXPECT_EQ(nextPicture(), 1);
    EXPECT_EQ(nextPicture(), 0);
    // Without a fence, every picture is the toolkit's.
    view.setPaintFence(nullptr);
    EXPECT_EQ(nextPicture(), 1);
}

}  // namespace
}  // namespace mirl
