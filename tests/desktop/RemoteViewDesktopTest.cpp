// The remote window view on a real X server with a German layout: Qt's events from the person's
// keyboard reach the host as key positions, a character typed with AltGr as text, and the mouse's
// clicks as clicks counted by the server's times; and each new picture drawn into the window at once
// shows on the screen as the toolkit's own paint shows it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "platform/linux/x11/QtPaintFence.h"
#include "platform/linux/x11/X11KeyNames.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/FakeVideoDecoder.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/viewer/PaintCounter.h"

namespace mirl {
namespace {

using desktop::TestDesktop;

constexpr auto longestWait = 10s;

/// Runs Qt's events until `done`, at most `longestWait`.
bool processUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + longestWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// Qt on the desktop's X server, for the test's length.
std::unique_ptr<QApplication> qtOn(const TestDesktop& desktop) {
    qputenv("DISPLAY", QByteArray::fromStdString(desktop.displayName()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "viewer_desktop_tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

const Bytes sps = {0x67, 0x42, 0xC0, 0x0A, 0xD9, 0x04, 0x7A, 0x10, 0x00, 0x00, 0x03,
                   0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x28, 0xF1, 0x22, 0x64, 0x80};
const Bytes pps = {0x68, 0xCB, 0x83, 0xCB, 0x20};

TEST(RemoteViewDesktop, SendsKeyPositionsAltGrCharactersAsTextAndClicks) {
    TestDesktop desktop;
    ASSERT_TRUE(desktop.run({"setxkbmap", "-rules", "evdev", "-model", "pc105", "de"}).succeeded());
    auto application = qtOn(desktop);

    auto x = platform::x11::XcbConnection::open(desktop.displayName());
    ASSERT_TRUE(x) << x.error();
    platform::x11::X11KeyNames keyNames(*x);
    test::ManualQueue main, decode;
    test::FakeVideoDecoders decoders;
    VideoSink sink(main, decoders, decode);
    RemoteMirlView view(sink, main, keyNames);
    std::vector<std::pair<std::uint16_t, KeyModifiers>> keys;
    std::vector<Text> texts;
    std::vector<std::uint8_t> clickCounts;
    view.onClick = [&](NormalizedPoint, std::uint8_t, std::uint8_t count, KeyModifiers) {
        clickCounts.push_back(count);
    };
    view.onKey = [&](std::uint16_t code, KeyModifiers m) { keys.emplace_back(code, m); };
    view.onText = [&](Text t) { texts.push_back(t); };
    decoders.state->width = 300;
    decoders.state->height = 200;
    sink.configure({300, 200, sps, pps});
    sink.enqueue({0, true, test::fakeFrame(1)});
    decode.runReady();
    main.runReady();
    view.resize(300, 200);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(processUntil([&] { return view.hasFocus() && view.isActiveWindow(); }));

    desktop::Person person(desktop);
    person.key("z");  // on a German keyboard where a US one has Y
    person.key("ctrl+c");
    person.keyDown("ISO_Level3_Shift");
    person.key("q");  // AltGr-Q types @
    person.keyUp("ISO_Level3_Shift");
    ASSERT_TRUE(processUntil([&] { return keys.size() >= 2 && !texts.empty(); }));
    EXPECT_EQ(keys,
              (std::vector<std::pair<std::uint16_t, KeyModifiers>>{{16, {}}, {8, KeyModifiers::command}}));
    EXPECT_EQ(texts, (std::vector<Text>{"@"}));

    auto centre = view.mapToGlobal(QPoint(150, 100));
    person.click(centre.x(), centre.y());
    person.click(centre.x(), centre.y());
    ASSERT_TRUE(processUntil([&] { return clickCounts.size() >= 2; }));
    EXPECT_EQ(clickCounts, (std::vector<std::uint8_t>{1, 2}));
}

TEST(RemoteViewDesktop, ShowsEachNewPictureAtOnceAsTheToolkitPaintsIt) {
    TestDesktop desktop;
    auto application = qtOn(desktop);
    auto fence = platform::x11::QtPaintFence::make();
    ASSERT_TRUE(fence);
    struct NoKeys final : platform::KeyNames {
        std::optional<std::string> nameOf(std::uint32_t) override { return std::nullopt; }
    } keyNames;
    test::ManualQueue main, decode;
    test::FakeVideoDecoders decoders;
    VideoSink sink(main, decoders, decode);
    // A picture scaled into the view off the pixel grid, with rounded corners over the window's
    // background, as the viewer shows a large window.
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(420, 320);
    RemoteMirlView view(sink, main, keyNames, &window);
    view.setGeometry(10, 10, 400, 300);
    view.setPaintFence(fence.get());
    decoders.state->width = 611;
    decoders.state->height = 307;
    sink.configure({611, 307, sps, pps});
    sink.enqueue({0, true, test::fakeFrame(1)});
    decode.runReady();
    main.runReady();
    window.show();
    ASSERT_TRUE(processUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.repaint();

    auto screen = [&] {
        auto at = window.mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 420, 320).toImage();
    };
    for (std::uint8_t tag = 2; tag < 6; ++tag) {
        decoders.state->checkered = tag % 2 == 0;
        sink.enqueue({0, false, test::fakeFrame(tag)});
        decode.runReady();
        test::PaintCounter counter(view);
        main.runReady();
        EXPECT_EQ(counter.paints, 0) << "picture " << int(tag);
        auto direct = screen();
        window.repaint();
        EXPECT_TRUE(screen() == direct) << "picture " << int(tag);
    }
}

}  // namespace
}  // namespace mirl
