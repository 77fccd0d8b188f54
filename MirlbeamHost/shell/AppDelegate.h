#pragma once
// The host program's owner of everything long-lived: the server and its queue, the pairing window, the
// first-run window, the viewer and the tray icon. It runs the launch sequence, keeps the computer awake
// while devices may connect and stops the server and the viewer in order when the program ends.
//
// Threads: the main thread. Callbacks from the server's queue hop here before they touch anything.

#include <QSystemTrayIcon>
#include <asio/thread_pool.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "MirlbeamHost/privacy/AwayCheck.h"
#include "MirlbeamHost/privacy/Curtain.h"
#include "MirlbeamHost/server/HostServer.h"
#include "MirlbeamHost/shell/MainQueue.h"
#include "MirlbeamHost/shell/MenuPanel.h"
#include "MirlbeamHost/shell/PairingWindow.h"
#include "MirlbeamHost/shell/PanelModel.h"
#include "MirlbeamHost/shell/SettingsWindow.h"
#include "MirlbeamHost/shell/TrayIconLook.h"
#include "MirlbeamHost/shell/Welcome.h"
#include "MirlbeamHost/viewer/Viewer.h"
#include "MirlbeamHost/widgets/Appearance.h"
#include "kit/base/AsioQueue.h"
#include "platform/Installer.h"
#include "platform/PowerSupply.h"
#include "platform/SettingsPages.h"
#include "platform/SingleInstance.h"
#include "platform/SleepInhibitor.h"
#include "platform/TrayLook.h"

namespace mirl {

class AppDelegate {
  public:
    /// What the program needs of the desktop, made by `main`.
    struct Services {
        platform::Defaults& defaults;
        /// The listener on the server's port, whose news arrives on `queue`.
        std::function<std::expected<std::shared_ptr<Listener>, LinkError>(AsioQueue& queue, LinkParameters,
                                                                          std::uint16_t port)>
            listen;
        platform::Advertiser& advertiser;
        platform::SleepInhibitor& sleep;
        std::function<std::optional<std::string>()> computerName;
        std::filesystem::path supportFolder;
        platform::WindowServer& windows;
        platform::WindowCapturer& capturer;
        platform::Displays& displays;
        platform::AppDirectory& apps;
        platform::InputPoster& poster;
        platform::PointerWatch& pointerWatch;
        platform::CursorShapes& cursorShapes;
        platform::Accessibility& accessibility;
        platform::ScreenLock& screenLock;
        platform::ColorScheme& colorScheme;
        platform::DisplaySleep& displaySleep;
        /// The person's own mouse and keyboard, for the privacy curtain.
        platform::InputGrab& inputGrab;
        /// The curtain's covers, made on the main queue.
        std::function<std::unique_ptr<platform::ScreenCovers>(Queue& main)> makeCovers;
        /// What the availability check asks: a network watch that reports every change, the idle
        /// lock, the login entry, the disk and the tunnel.
        platform::NetworkPath& awayNetwork;
        platform::IdleLocking& idleLocking;
        platform::LoginItem& loginItem;
        platform::DiskEncryption& disk;
        platform::TunnelApp& tunnelApp;
        std::function<std::vector<std::string>()> tailscaleAddresses;
        /// Installing this program for the user, and its claim to be the one copy that runs.
        platform::Installer& installer;
        platform::SingleInstance& instance;
        /// The desktop's settings pages, and whether the computer has a battery.
        platform::SettingsPages& settingsPages;
        platform::PowerSupply& power;
        /// Whether a compositing manager runs now: the menu panel is then translucent.
        std::function<bool()> hasCompositor;
        /// The tray's colours, which the tray icon is drawn to stand out on.
        platform::TrayLook& trayLook;
        /// What the viewer of other hosts needs; its queues must outlive the delegate's `willTerminate`.
        Viewer::Platform viewer;
    };

    explicit AppDelegate(Services services);
    ~AppDelegate();

    /// The launch sequence: tray icon, keep-awake, the server's callbacks, and the server's start.
    void didFinishLaunching();
    /// Ends the viewer and stops the server; returns when the listener and everything the device did
    /// have ended.
    void willTerminate();
    /// Another start of the program was handed to this one.
    void anotherStart();

    /// Switches sharing on, offers a new secret and shows it.
    void startPairing();
    void setKeepAwake(bool on);

    HostServer& server() { return server_; }
    PanelModel& model() { return model_; }
    PairingWindow& pairing() { return pairing_; }
    Welcome& welcome() { return welcome_; }
    Viewer& viewer() { return viewer_; }
    MenuPanel& panel() { return panel_; }
    Curtain& curtain() { return *curtain_; }

  private:
    static constexpr std::size_t taskThreads = 4;

    void installTrayIcon();
    QPixmap appIcon(const std::string& appID, int pixels);
    void statusChanged(const std::string& status);
    /// Starts the server as usual; with the viewer switch on, a new user is first asked how this
    /// computer will be used.
    void start();
    /// Starts the server, and pairing when no device is paired and sharing is on.
    void startSharing();
    void showWelcome();
    /// The curtain's take-back: the device goes, with its terminals, and sharing goes off.
    void controlTakenBack();
    /// After an unlock that follows a take-back, once: says what happened and offers sharing again.
    void showTakeBackAlert();
    /// The availability check's new status, for the device and the panel.
    void awayStatusChanged(const AwayStatus& status);
    /// The screen was unlocked: the device's stream comes back, and the take-back is told.
    void screenUnlocked();
    /// The viewer leaves this computer out of its lists; the id is there whenever the store loaded,
    /// also when listening failed.
    void setViewerHostID(const std::optional<std::string>& hostID);

    /// The panel's actions.
    void wireActions();
    void confirmForget(const PairedPhone& phone);
    void share(bool on);
    void fix(const AwayStatus::Problem& problem);
    void openAtLogin(bool on);
    void confirmAllowTerminal(bool on);
    void showSettings();
    void setUpAway();
    void allowRecording();
    void allowControl();
    /// What stands in for the system's privacy pages: sharing needs an X11 session, nothing to allow.
    void explainPermissions();
    void openSettingsPage(platform::SettingsPage page);
    void openTailscale();

    Services services_;
    MainQueue main_;
    AppearanceFollower appearance_{services_.colorScheme, main_};
    AsioQueue serverQueue_{"mirlbeam.server"};
    AsioQueue fitterQueue_{"mirlbeam.fitter"};
    AsioQueue captureQueue_{"mirlbeam.capture"};
    AsioQueue inputQueue_{"mirlbeam.input"};
    HostServer server_;
    /// The server's waiting work: bringing windows up, opening apps, scanning the installed ones.
    asio::thread_pool tasks_{taskThreads};
    PairingWindow pairing_{main_};
    Welcome welcome_{services_.defaults};
    Viewer viewer_{main_, services_.defaults, services_.viewer, [this] { return appearance_.appearance(); }};
    AsioQueue blockQueue_{"mirlbeam.input-block"};
    InputBlock block_{blockQueue_, services_.inputGrab, services_.screenLock};
    std::unique_ptr<platform::ScreenCovers> covers_;
    std::unique_ptr<Curtain> curtain_;
    AsioQueue awayQueue_{"mirlbeam.away"};
    AwayCheck away_;
    PanelModel model_;
    SettingsWindow settings_;
    MenuPanel panel_;
    /// The device whose visit the person at this computer ended.
    std::optional<std::string> takenBackFrom_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::optional<TrayIconLook> trayLook_;
    std::unique_ptr<platform::SleepInhibitor::Token> awake_;
    /// The server's newest status while one is on its way to the main thread.
    std::mutex statusMutex_;
    std::optional<std::string> pendingStatus_;
    Lifetime lifetime_;
};

}  // namespace mirl
