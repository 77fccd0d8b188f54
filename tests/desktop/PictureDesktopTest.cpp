// The real host program streaming real windows on a real desktop, under both window managers: what
// the device decodes (with the `ffmpeg` command) matches the window, and the window is parked on the
// invisible display for the device and goes back home afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "MirlbeamHost/server/PairedPhones.h"
#include "kit/link/PairingSecret.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/Video.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* invisibleModeName = "Mirlbeam";

/// The last picture the device would show, decoded by the `ffmpeg` command.
RgbPicture lastPicture(ScriptedDevice& device, TestDesktop& desktop, const std::string& name,
                       StreamSignals* signals = nullptr) {
    // From the last configuration on: the decoder keeps one picture size per stream it writes.
    auto received = device.received();
    // The search runs on a local copy of the messages, so those still arriving from the stream
    // cannot disturb the iterators.
    auto last = std::find_if(received.rbegin(), received.rend(),
                             [](const Message& m) { return m.is<msg::VideoConfig>(); });
    // A reverse iterator's base() lies one past its element, so std::prev brings it back to the
    // configuration itself. With five messages and the last configuration at index 3, base() is at
    // 4 and messages 3 and 4 are kept. Without a configuration, everything received is kept.
    std::vector<Message> latest(last == received.rend() ? received.begin() : std::prev(last.base()),
                                received.end());
    // The name becomes the file's name, so each call within a test passes its own to keep the
    // earlier streams for a look after a failure.
    auto file = desktop.folder() / (name + ".h264");
    if (writeStream(latest, file) == 0) throw std::runtime_error("no video");
    if (signals) *signals = probeStream(file);
    auto pictures = decodeStream(file);
    if (pictures.empty()) throw std::runtime_error("ffmpeg decoded nothing");
    return pictures.back();
}

bool hasInvisibleDisplay(TestDesktop& desktop) {
    return desktop.capture({"xrandr", "--verbose"}).output.find(invisibleModeName) != std::string::npos;
}

// Each TEST_P below runs once per window manager, and only the xfwm4 run asks for a compositor.
struct Desktops : ::testing::TestWithParam<WindowManager> {
    DesktopOptions options() const {
        DesktopOptions o;
        o.windowManager = GetParam();
        o.compositor = GetParam() == WindowManager::xfwm4;
        return o;
    }
};

// These names become the test suffixes, which gtest requires to be unique. A third manager would
// need a branch of its own here, or it would be called xfwm4 as well.
std::string managerName(const ::testing::TestParamInfo<WindowManager>& info) {
    return info.param == WindowManager::openbox ? "openbox" : "xfwm4";
}

TEST_P(Desktops, TheDecodedStreamMatchesTheWindowInColourAndDetail) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "641x481");  // Odd sides.
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Patches");
    ASSERT_TRUE(show(*device, window.id));

    StreamSignals signals;
    auto seen = lastPicture(*device, desktop, "patches", &signals);
    EXPECT_EQ(signals.colorRange, "tv");
    // Both names stand for the same BT.601 conversion between RGB and YCbCr, so either is right
    // for the colours.
    EXPECT_TRUE(signals.colorSpace == "smpte170m" || signals.colorSpace == "bt470bg") << signals.colorSpace;
    // The app redraws only on a command, a key press or a new size, and none happens between the
    // decoding and this dump, so both show the same picture.
    auto truth = patches.picture();
    ASSERT_EQ(seen.width, truth.width - 1);  // 4:2:0 pictures have even sides.
    ASSERT_EQ(seen.height, truth.height - 1);
    auto expected = truth.cropped(0, 0, seen.width, seen.height);
    // Luma alone is compared in detail, because 4:2:0 keeps it at full resolution while chroma is
    // halved both ways. Colour is checked on flat areas below.
    EXPECT_GE(lumaPSNR(seen, expected), 38);
    // The middle of each colour patch, within the rounding of limited-range 4:2:0.
    int patchWidth = truth.width / 8;
    // At a width of 641 a patch is 80 wide, so x goes 40, 120 and on to 600, and y 30 is halfway
    // down the 60-pixel band. Staying off the edges matters because there a chroma sample mixes
    // two neighbouring colours.
    for (int i = 0; i < 8; ++i) {
        int x = i * patchWidth + patchWidth / 2, y = 30;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(seen.at(x, y)[c], expected.at(x, y)[c], 8) << "patch " << i << " channel " << c;
    }
}

TEST_P(Desktops, StillTextSharpensWithinHalfASecond) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Text", "1280x800");
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Text");
    ASSERT_TRUE(show(*device, window.id));
    // A change of the whole text, then half a second.
    auto before = videoFrames(*device);
    patches.command("scroll");
    // A fixed wait, not a wait for the stream to settle: the half second is itself what is being
    // tested.
    std::this_thread::sleep_for(500ms);
    // Without a newer frame the comparison below would judge a picture from before the scroll.
    ASSERT_GT(videoFrames(*device), before);
    auto truth = patches.picture();
    auto seen = lastPicture(*device, desktop, "text");
    ASSERT_EQ(seen.width, truth.width);
    EXPECT_GE(lumaPSNR(seen, truth), 38);
}

TEST_P(Desktops, ShowsTheWindowWhileCoveredWithItsMenuAndAfterAResize) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "800x600");
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Patches");
    ASSERT_TRUE(show(*device, window.id));  // No viewport: it stays where it is.

    // Another app on top of it: none of its pixels reach the picture.
    auto at = patches.now();
    // The geometry is 80 by 24 character cells, placed at the patch window's own position. The
    // green background would show up clearly in the comparison if it leaked into the picture.
    desktop.launch({"xterm", "-geometry", "80x24+" + std::to_string(at.x) + "+" + std::to_string(at.y), "-bg",
                    "#00ff00", "-title", "Cover"});
    ASSERT_TRUE(desktop.waitForWindow("Cover"));
    int before = videoFrames(*device);
    // Scrolling forces a picture made while the cover is up; otherwise the last one could date
    // from before it. The frame count is read first, so that frames caused by the command count as
    // new.
    patches.command("scroll");
    ASSERT_TRUE(waitForStill(*device, before));
    // The app dumps its own pixmap and not the screen, so the cover cannot appear in the truth
    // either.
    auto truth = patches.picture();
    auto seen = lastPicture(*device, desktop, "covered");
    ASSERT_EQ(seen.width, truth.width);
    EXPECT_GE(lumaPSNR(seen, truth), 38);

    // Its menu is its own: blended in where it lies over the window.
    before = videoFrames(*device);
    patches.command("menu 200 300");
    ASSERT_TRUE(waitForStill(*device, before));
    seen = lastPicture(*device, desktop, "menu");
    // The menu is 160 by 120 at 200, 300, so this point lies 60 and 50 pixels inside it. Its
    // colour is ff00ff: red and blue must be high and green low, with room for coding loss.
    const auto* inMenu = seen.at(260, 350);
    EXPECT_GT(inMenu[0], 200);
    EXPECT_LT(inMenu[1], 60);
    EXPECT_GT(inMenu[2], 200);
    // The menu is a window of its own and never part of the dump, so it has to go before the next
    // comparison with the truth.
    patches.command("unmenu");

    before = videoFrames(*device);
    patches.command("resize 700x500");
    ASSERT_TRUE(waitForStill(*device, before));
    truth = patches.picture();
    // Shows that the app itself has taken the new size before its picture serves as the measure.
    ASSERT_EQ(truth.width, 700);
    seen = lastPicture(*device, desktop, "resized");
    ASSERT_EQ(seen.width, 700);
    ASSERT_EQ(seen.height, 500);
    EXPECT_GE(lumaPSNR(seen, truth), 38);
}

TEST_P(Desktops, ParksTheWindowForTheDeviceAndPutsItBack) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "900x700");
    auto home = patches.now();
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Patches");
    // Sent before the window is asked for, since a window shown without a viewport stays where it
    // is.
    device->send(msg::Viewport{600, 800});
    ASSERT_TRUE(show(*device, window.id));
    ASSERT_TRUE(hasInvisibleDisplay(desktop));
    auto parked = patches.now();
    EXPECT_GE(parked.x, desktop.screenWidth()) << "on the invisible display, beyond the screen";
    // A parked width of 750, for example, calls for a height of 1000, give or take 4 pixels.
    EXPECT_NEAR(parked.width * 800.0 / 600.0, parked.height, 4);  // The device's proportions.
    auto seen = lastPicture(*device, desktop, "parked");
    // The tolerance leaves room for the stream's even sides.
    EXPECT_NEAR(seen.width, parked.width, 2);

    device->send(msg::ReleaseWindow{window.id});
    std::this_thread::sleep_for(2s);
    auto back = patches.now();
    EXPECT_NEAR(back.x, home.x, 3);
    EXPECT_NEAR(back.y, home.y, 3);
    EXPECT_NEAR(back.width, home.width, 3);
    EXPECT_NEAR(back.height, home.height, 3);
}

TEST_P(Desktops, AMaximisedWindowComesBackMaximised) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "900x700");
    patches.command("maximise");
    // The app only sends a request to the window manager, which acts on it in its own time. The
    // assertion after the helper makes sure that the starting state was really reached.
    std::this_thread::sleep_for(500ms);
    auto isMaximised = [&] {
        std::ostringstream id;
        id << "0x" << std::hex << patches.window().id;
        return desktop.capture({"xprop", "-id", id.str(), "_NET_WM_STATE"}).output.find("MAXIMIZED_HORZ") !=
               std::string::npos;
    };
    ASSERT_TRUE(isMaximised());
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Patches");
    device->send(msg::Viewport{600, 800});
    ASSERT_TRUE(show(*device, window.id));
    // Fitting the window to the device has to take it out of the maximised state, or the last
    // check would pass without anything having been restored.
    EXPECT_FALSE(isMaximised());
    // No ReleaseWindow is sent here: the lost connection alone must bring the window back.
    device->disconnect();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(isMaximised());
}

TEST_P(Desktops, SwitchingBetweenTwoTabsDoesNotFitThemAgain) {
    TestDesktop desktop(options());
    auto secret = pairEarlier(desktop);
    PatchWindow first(desktop, "First", "900x700");
    PatchWindow second(desktop, "Second", "700x900");
    auto device = startWithDevice(desktop, secret);
    auto a = listedWindow(*device, "First");
    auto b = listedWindow(*device, "Second");
    device->send(msg::Viewport{600, 800});
    // Both windows are shown once before the counts are read, so that the first fitting of each is
    // not held against the switching.
    ASSERT_TRUE(show(*device, a.id));
    ASSERT_TRUE(show(*device, b.id));
    // The counts come from the "size" lines the app prints, so a resize that is undone again still
    // shows, which comparing final sizes would miss.
    int resizedA = first.sizeChanges(), resizedB = second.sizeChanges();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(show(*device, a.id));
        ASSERT_TRUE(show(*device, b.id));
    }
    EXPECT_EQ(first.sizeChanges(), resizedA);
    EXPECT_EQ(second.sizeChanges(), resizedB);
}

INSTANTIATE_TEST_SUITE_P(Picture, Desktops, ::testing::Values(WindowManager::openbox, WindowManager::xfwm4),
                         managerName);

TEST(Picture, WithoutASpareOutputTheWindowIsFittedInPlace) {
    TestDesktop desktop;
    // Every spare output of the dummy screen shows something: no invisible display can be added.
    auto outputs = desktop.capture({"xrandr"}).output;
    // With multiline, ^ matches at the start of every line, and group 1 takes the output's name.
    // The iterator below refers to both the text and the regex, so both are kept in named
    // variables.
    std::regex disconnected(R"(^(\S+) disconnected)", std::regex::multiline);
    // The extra outputs are lined up from the right edge of the screen, 640 apart: with a screen
    // 1920 wide they start at 1920, 2560 and so on.
    int x = desktop.screenWidth();
    for (auto it = std::sregex_iterator(outputs.begin(), outputs.end(), disconnected);
         it != std::sregex_iterator(); ++it) {
        auto name = (*it)[1].str();
        // An output accepts only modes from its own list, so the mode is added before it is
        // chosen.
        desktop.run({"xrandr", "--addmode", name, "640x480"});
        desktop.run({"xrandr", "--output", name, "--mode", "640x480", "--pos", std::to_string(x) + "x0"});
        x += 640;
    }
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "900x700");
    auto device = startWithDevice(desktop, secret);
    auto window = listedWindow(*device, "Patches");
    device->send(msg::Viewport{600, 800});
    ASSERT_TRUE(show(*device, window.id));
    EXPECT_FALSE(hasInvisibleDisplay(desktop));
    auto fitted = patches.now();
    // The window's middle is what counts, since the desktop now goes on to the right across the
    // extra outputs.
    EXPECT_LT(fitted.x + fitted.width / 2, desktop.screenWidth()) << "still on the main screen";
    EXPECT_NEAR(fitted.width * 800.0 / 600.0, fitted.height, 4);
}

TEST(Picture, AfterAKillTheNextStartPutsTheWindowBackAndLeavesNoDisplay) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    PatchWindow patches(desktop, "Patches", "900x700");
    auto home = patches.now();
    // Launched directly, because the test needs the handle of the program to kill it.
    auto& program = desktop.launchProgram();
    {
        auto device = admittedDevice(secret);
        ASSERT_TRUE(device);
        auto window = listedWindow(*device, "Patches");
        device->send(msg::Viewport{600, 800});
        ASSERT_TRUE(show(*device, window.id));
        ASSERT_GE(patches.now().x, desktop.screenWidth());
        // SIGKILL cannot be caught, so no cleanup code of the program runs, and the wait makes
        // sure it is gone before the next start.
        program.signal(SIGKILL);
        ASSERT_TRUE(program.wait(5s));
    }
    ASSERT_TRUE(hasInvisibleDisplay(desktop)) << "a killed program cannot clean up";
    // The next start with sharing off: every window home, and no invisible display.
    auto settings = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam" / "settings.ini";
    auto text = test::readFile(settings);
    // Makes sure the key appended below is the only one of its name in the file.
    ASSERT_EQ(text.find("isPaused"), std::string::npos);
    fs::create_directories(settings.parent_path());
    // The section header is added only when the file has none. The temporary stream closes at the
    // end of the statement, so the setting is on disk before the launch.
    std::ofstream(settings, std::ios::app)
        << (text.find("[General]") == std::string::npos ? "[General]\n" : "") << "isPaused=true\n";
    auto& again = desktop.launchProgram();
    // Looks up to 50 times, 100 ms apart, and stops as soon as the display is gone. The further
    // 1.5 seconds give the window time to settle before it is measured.
    for (int i = 0; i < 50 && hasInvisibleDisplay(desktop); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(hasInvisibleDisplay(desktop)) << again.output();
    auto back = patches.now();
    // The position only has to be back on the main screen, whereas the size must match the old one
    // to within 3 pixels.
    EXPECT_LT(back.x, desktop.screenWidth());
    EXPECT_NEAR(back.width, home.width, 3);
    EXPECT_NEAR(back.height, home.height, 3);
}

}  // namespace
}  // namespace mirl::desktop
