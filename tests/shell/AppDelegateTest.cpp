// The application delegate's rules over fakes of the whole desktop: keep-awake at launch and with
// sharing, the take-back and its alert after the next unlock, the fixes of the away check's problems,
// and what a launch says where windows can't be shared. The delegate's queues are its own, real ones;
// the test waits on the main thread for what they report there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "MirlbeamHost/shell/AppDelegate.h"
#include "MirlbeamHost/widgets/Alert.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeAppDirectory.h"
#include "tests/fakes/FakeCapture.h"
#include "tests/fakes/FakeDiskEncryption.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/FakeIdleLocking.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeInputGrab.h"
#include "tests/fakes/FakeKeyboardPresence.h"
#include "tests/fakes/FakeNetworkPath.h"
#include "tests/fakes/FakeOwnerCheck.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeScreenCovers.h"
#include "tests/fakes/FakeServiceBrowser.h"
#include "tests/fakes/FakeTrayLook.h"
#include "tests/fakes/FakeTunnelApp.h"
#include "tests/fakes/FakeVideoDecoder.h"
#include "tests/fakes/FakeWindowServer.h"
#include "tests/fakes/TempFolder.h"
#include "tests/shell/ShellModel.h"

namespace mirl::test {
namespace {

/// Counts the blocks of idle sleep alive now.
struct CountingInhibitor final : platform::SleepInhibitor {
    // Stands for one block of idle sleep: it is counted in when made and counted out when
    // destroyed. It refers to the inhibitor's counter, so the inhibitor must outlive it.
    struct Held final : Token {
        explicit Held(std::atomic<int>& count) : count_(count) { ++count_; }
        ~Held() override { --count_; }
        std::atomic<int>& count_;
    };
    std::unique_ptr<Token> blockIdleSleep(std::string_view) override { return std::make_unique<Held>(held); }
    // Atomic, so the count stays right whichever thread makes or drops a token.
    std::atomic<int> held = 0;
};

struct NoColorScheme final : platform::ColorScheme {
    Preference preference() override { return Preference::none; }
    void setOnChange(std::function<void()>) override {}
};

// Remembers the last value set and always reports success, so a test can read what the login fix
// asked for.
struct RecordedLoginItem final : platform::LoginItem {
    bool isEnabled() const override { return enabled; }
    std::expected<void, std::string> setEnabled(bool on) override {
        enabled = on;
        return {};
    }
    bool enabled = false;
};

/// Runs from where programs are installed, so nothing offers to move it.
struct InstalledProgram final : platform::Installer {
    std::vector<std::filesystem::path> programFolders() override { return {"/usr"}; }
    // Lies under the one folder that programFolders() gives and equals destination(), which is
    // what makes the program count as installed.
    std::vector<std::filesystem::path> runningFrom() override { return {"/usr/bin/mirlbeam"}; }
    std::filesystem::path destination() override { return "/usr/bin/mirlbeam"; }
    std::expected<void, std::string> trash(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> install() override { return {}; }
    std::expected<void, std::string> start() override { return {}; }
};

// Every claim succeeds and the callback is dropped, so a launch goes on as the only copy and is
// never told of another.
struct OnlyInstance final : platform::SingleInstance {
    bool claim(std::function<void()>) override { return true; }
    void release() override {}
};

struct NoSettingsPages final : platform::SettingsPages {
    bool open(platform::SettingsPage) override { return false; }
};

struct NoKeyNames final : platform::KeyNames {
    std::optional<std::string> nameOf(std::uint32_t) override { return std::nullopt; }
};

/// The visible alerts, oldest first, by their message.
std::vector<Alert*> alerts() {
    std::vector<Alert*> shown;
    // Alerts are found among the application's top-level widgets. One that was closed but not yet
    // destroyed can still be listed there, so visibility decides.
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* alert = dynamic_cast<Alert*>(widget); alert && alert->isVisible()) shown.push_back(alert);
    return shown;
}

std::vector<std::string> alertTexts() {
    std::vector<std::string> texts;
    for (auto* alert : alerts()) {
        // The search goes through nested widgets too, and each label with text becomes an entry of
        // its own.
        for (auto* label : alert->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    return texts;
}

// Looks into one entry at a time, so a phrase that runs over two labels is not found.
bool mentions(const std::vector<std::string>& texts, const std::string& part) {
    return std::ranges::any_of(texts,
                               [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// Returns right after the first click, because the click may close the alert and leave the lists
// being walked out of date. Without a matching button the test is marked as failed but goes on.
void press(const std::string& button) {
    for (auto* alert : alerts())
        for (auto* each : alert->findChildren<QPushButton*>())
            if (each->text().toStdString() == button) return each->click();
    ADD_FAILURE() << "no alert has a button " << button;
}

class AppDelegateTest : public ::testing::Test {
  protected:
    // Ends the delegate while the fakes are still alive, then closes the alerts, which are windows
    // of their own and would otherwise be seen by the next test. Calling it twice is harmless: the
    // second time there is no delegate and no visible alert.
    void TearDown() override {
        if (delegate) delegate->willTerminate();
        delegate.reset();
        for (auto* alert : alerts()) alert->close();
        QApplication::processEvents();
    }

    void launch() {
        // The services are given by position, so an entry added or moved in AppDelegate::Services
        // must be added or moved here too.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services{
            defaults,
            [this](AsioQueue&, LinkParameters parameters,
                   std::uint16_t) -> std::expected<std::shared_ptr<Listener>, LinkError> {
                // Sharing gets a fake listener whatever port is asked for, so no test depends on a
                // free port.
                return std::make_shared<FakeListener>(std::move(parameters));
            },
            advertiser,
            sleep,
            [] { return std::optional<std::string>("Test Host"); },
            temp / "support",
            windows,
            capturer,
            displays,
            apps,
            poster,
            pointerWatch,
            cursorShapes,
            accessibility,
            screenLock,
            colorScheme,
            displaySleep,
            inputGrab,
            [](Queue&) -> std::unique_ptr<platform::ScreenCovers> {
                return std::make_unique<FakeScreenCovers>();
            },
            network,
            idleLocking,
            loginItem,
            disk,
            tunnelApp,
            [] { return std::vector<std::string>(); },
            installer,
            instance,
            settingsPages,
            power,
            [] { return false; },
            trayLook,
            Viewer::Platform{net, watch, decode,
                             [](LinkParameters, HostPort) { return std::shared_ptr<Transport>(); }, browser,
                             viewerPath, keyboard, decoders, ownerCheck, keyNames, temp / "support",
                             temp / "icons", [] { return std::optional<std::string>("Test Host"); },
                             [] { return std::vector<std::string>(); }}});
        // The events are run once, which is enough for what the launch posts to the main thread
        // straight away. What the delegate's own queues report may come later and has to be
        // awaited with eventually().
        delegate->didFinishLaunching();
        QApplication::processEvents();
    }

    /// Runs the main thread until `done` holds, for at most a few seconds.
    static bool eventually(const std::function<bool()>& done) {
        // Uses real time, as the delegate's queues run on it. Each round lets the main thread
        // handle its events, since that is where the reports arrive, then rests 5 ms. After five
        // seconds it gives up and returns false, which the caller has to check.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Handles only the events already waiting when the unlock is reported. An alert may come
    // later, so tests wait for it separately.
    void lockAndUnlock() {
        screenLock.report(true);
        screenLock.report(false);
        QApplication::processEvents();
    }
    // Reads the stored setting and not the delegate's state, so it also shows that the choice was
    // saved.
    bool isPaused() const { return defaults.boolean(HostServer::pausedKey); }

    TempFolder temp;
    FakeDefaults defaults;
    FakeAdvertiser advertiser;
    CountingInhibitor sleep;
    FakeWindowServer windows;
    FakeCapturer capturer;
    FakeDisplays displays;
    FakeAppDirectory apps;
    FakeInputPoster poster;
    FakePointerWatch pointerWatch;
    FakeCursorShapes cursorShapes;
    FakeAccessibility accessibility;
    FakeTrayLook trayLook;
    FakeScreenLock screenLock;
    NoColorScheme colorScheme;
    FakeDisplaySleep displaySleep;
    FakeInputGrab inputGrab;
    FakeNetworkPath network;
    FakeIdleLocking idleLocking;
    RecordedLoginItem loginItem;
    FakeDiskEncryption disk;
    FakeTunnelApp tunnelApp;
    InstalledProgram installer;
    OnlyInstance instance;
    NoSettingsPages settingsPages;
    FixedPowerSupply power;
    AsioQueue net{"mirlbeam.net"};
    AsioQueue watch{"mirlbeam.watch"};
    AsioQueue decode{"mirlbeam.decode"};
    FakeServiceBrowser browser;
    FakeNetworkPath viewerPath;
    FakeKeyboardPresence keyboard;
    FakeVideoDecoders decoders;
    FakeOwnerCheck ownerCheck;
    NoKeyNames keyNames;
    // Declared last, so that it is destroyed before the fakes and queues it was built from.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, KeepsAwakeWhileSharingAndPairsAtOnceWithNoDevice) {
    launch();
    // One block in all: a second one held beside it would fail here just as a missing one would.
    EXPECT_EQ(sleep.held, 1);
    ASSERT_TRUE(delegate->pairing().window() && delegate->pairing().window()->isVisible())
        << "no device is paired, so the pairing window shows";
    EXPECT_TRUE(alerts().empty()) << "windows can be shared here: nothing to say";

    delegate->model().actions.share(false);
    EXPECT_EQ(sleep.held, 0);
    EXPECT_TRUE(isPaused());
    EXPECT_FALSE(delegate->pairing().window() && delegate->pairing().window()->isVisible());
    delegate->model().actions.share(true);
    EXPECT_EQ(sleep.held, 1);
    EXPECT_FALSE(isPaused());
}

TEST_F(AppDelegateTest, APausedLaunchWithNoDeviceKeepsNothingAwakeAndOffersNoPairing) {
    // Has to be stored before the launch, since this case is about what a launch does with a
    // choice already made.
    defaults.setBoolean(HostServer::pausedKey, true);
    launch();
    EXPECT_EQ(sleep.held, 0);
    EXPECT_FALSE(delegate->pairing().window() && delegate->pairing().window()->isVisible());
    // The status comes by way of the delegate's queues, so it is awaited; on a timeout the message
    // shows the status that stood instead.
    EXPECT_TRUE(eventually([&] { return delegate->model().status() == "Sharing is off"; }))
        << delegate->model().status();
}

TEST_F(AppDelegateTest, ATakeBackTurnsSharingOffAndIsToldOnceAfterTheNextUnlock) {
    launch();
    // Calls the curtain's callback directly, so neither a grab nor a hold is needed to bring about
    // a take-back.
    delegate->curtain().onTakenBack();
    EXPECT_TRUE(isPaused());
    EXPECT_EQ(sleep.held, 0);
    EXPECT_TRUE(alerts().empty()) << "told only once the screen is unlocked";

    lockAndUnlock();
    ASSERT_TRUE(eventually([] { return !alerts().empty(); }));
    EXPECT_TRUE(mentions(alertTexts(), "You took back control of this Mac"));
    EXPECT_TRUE(
        mentions(alertTexts(), "iPhone was disconnected, its terminals were closed, and sharing is off"));
    // Pressing must both turn sharing on again and close the alert, because the check after the
    // next unlock expects none to be visible.
    press("Turn Sharing On");
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(sleep.held, 1);

    lockAndUnlock();
    // Waiting for a condition can't prove that nothing comes, so a late alert is given a fixed 50
    // ms to arrive before the events are run and the alerts counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QApplication::processEvents();
    EXPECT_TRUE(alerts().empty()) << "the alert came back at a second unlock";

    // "Keep Sharing Off" changes nothing.
    delegate->curtain().onTakenBack();
    lockAndUnlock();
    ASSERT_TRUE(eventually([] { return !alerts().empty(); }));
    press("Keep Sharing Off");
    EXPECT_TRUE(isPaused());
    EXPECT_EQ(sleep.held, 0);
}

TEST_F(AppDelegateTest, FixesTurnOnTheLoginEntryAndOpenTheTunnel) {
    // The fix looks up the tunnel's app in the directory: the path expected to be launched below
    // is the one given in this entry.
    apps.entries = {
        platform::DesktopApp{"com.tailscale.ipn", "Tailscale", "/usr/share/applications/tailscale.desktop"}};
    launch();
    // The id alone chooses the fix; title and advice can be empty.
    delegate->model().actions.fix({"login", "", "", false});
    EXPECT_TRUE(loginItem.enabled);
    delegate->model().actions.fix({"tailscale", "", "", false});
    EXPECT_EQ(apps.launches, std::vector<std::filesystem::path>{"/usr/share/applications/tailscale.desktop"});
}

TEST_F(AppDelegateTest, ALaunchWhereWindowsCannotBeSharedSaysWhyOnce) {
    // Each pass refuses one of the two permissions and grants the other, which shows that either
    // refusal is enough for the alert.
    for (auto* refused : {&capturer.allowed, &poster.allowed}) {
        SCOPED_TRACE(refused == &capturer.allowed ? "capture refused" : "input refused");
        // Both are granted anew, as the pass before left its own one refused.
        capturer.allowed = poster.allowed = true;
        *refused = false;
        launch();
        ASSERT_TRUE(eventually([] { return !alerts().empty(); }));
        EXPECT_EQ(alerts().size(), 1U);
        EXPECT_TRUE(mentions(alertTexts(), "Sharing needs an X11 session"));
        // Called by hand so that the next pass launches with no delegate and no alert left over;
        // otherwise the count of one alert would include the old one. The framework calls it once
        // more at the end.
        TearDown();
    }
}

}  // namespace
}  // namespace mirl::test
