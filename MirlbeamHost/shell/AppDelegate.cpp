#include "MirlbeamHost/shell/AppDelegate.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <asio/post.hpp>

#include "MirlbeamHost/shell/MoveToApplications.h"
#include "MirlbeamHost/widgets/Alert.h"
#include "MirlbeamHost/widgets/OwnerCheckDialog.h"
#include "kit/base/Log.h"

namespace mirl {
namespace {

constexpr const char* keepAwakeReason = "An iPhone can connect at any time";
constexpr const char* ownAppID = "com.quenbarrowfields.mirlbeam";

/// How the X server tells our windows: by our process, and by the class Qt names after the app.
WindowCatalogue::OwnProgram ownProgram() {
    return {std::string(ownAppID), ::getpid(), QApplication::applicationName().toStdString()};
}

/// The hidden switch of the viewer of other hosts; nothing in the program writes it.

}  // namespace

AppDelegate::AppDelegate(Services services)
    : services_(std::move(services)),
      server_(HostServer::Services{
          serverQueue_,
          [this](LinkParameters parameters, std::uint16_t port) {
              return services_.listen(serverQueue_, std::move(parameters), port);
          },
          services_.defaults,
          services_.advertiser,
          services_.computerName,
          services_.supportFolder,
          MirlNetwork::port,
          services_.windows,
          services_.capturer,
          services_.displays,
          services_.apps,
          fitterQueue_,
          captureQueue_,
          [this](Task task) { asio::post(tasks_, std::move(task)); },
          threadSleep(),
          [](std::string name) -> std::unique_ptr<Queue> {
              return std::make_unique<AsioQueue>(std::move(name));
          },
          ownProgram(),
          InputInjector::Services{inputQueue_, main_, services_.poster, services_.pointerWatch,
                                  services_.cursorShapes, services_.windows, services_.accessibility,
                                  services_.screenLock, threadSleep()},
          TerminalLaunch::current(),
          services_.displaySleep,
          HostServer::Services::Curtain{
              main_, [this](const std::string& device) { return curtain_ && curtain_->raise(device); },
              [this] {
                  if (curtain_) curtain_->lowerForDevice();
              }}}),
      away_(AwayCheck::Services{main_, awayQueue_, services_.screenLock, services_.awayNetwork,
                                services_.idleLocking, services_.loginItem, services_.disk,
                                services_.tunnelApp, services_.tailscaleAddresses}),
      model_(PanelModel::Sources{
          [this](const char* key) { return services_.defaults.boolean(key); },
          [this] { return server_.activity(); },
          [this] { return server_.pairedPhones(); },
          [this] { return server_.allowsTerminal(); },
          [this] { return away_.status(); },
          [this] { return away_.locking(); },
          [this] { away_.refresh(); },
          [this] { return services_.capturer.isAllowed(); },
          [this] { return services_.poster.isAllowed(); },
          [this] { return services_.loginItem.isEnabled(); },
          [this] { return services_.tunnelApp.hasTailscaleApp(); },
      }),
      settings_(WindowServices{main_, model_, services_.defaults, [this] { return appearance_.appearance(); },
                               [this](platform::SettingsPage page) { openSettingsPage(page); },
                               services_.power}),
      panel_(model_,
             MenuPanel::Services{[this] {
                                     server_.refreshWindowList();
                                     away_.refresh();
                                 },
                                 [this](const std::string& id, int pixels) { return appIcon(id, pixels); },
                                 services_.hasCompositor}) {
    covers_ = services_.makeCovers(main_);
    curtain_ = std::make_unique<Curtain>(Curtain::Services{
        main_, *covers_, services_.displays, block_, services_.screenLock, services_.defaults,
        [this](const std::string& reason, std::function<void(Curtain::OwnerCheck)> done) {
            // The dialog deletes itself once it has answered.
            auto* dialog =
                new OwnerCheckDialog(services_.viewer.ownerCheck, reason, appearance_.appearance());
            dialog->ask(std::move(done));
        }});
}

AppDelegate::~AppDelegate() {
    // The server's tasks may still wait for its queues; then nothing on them may run once the server
    // is gone.
    tasks_.join();
    awayQueue_.stop();
    serverQueue_.stop();
    fitterQueue_.stop();
    captureQueue_.stop();
    inputQueue_.stop();
}

void AppDelegate::didFinishLaunching() {
    MoveToApplications move{
        services_.installer, services_.instance, [this] { anotherStart(); },
        [this](const Alert::Text& text) { return Alert::run(text, appearance_.appearance()); }};
    if (move.offer()) {
        // Nothing of this copy has started; it ends as soon as the main loop runs.
        main_.async([] { QApplication::quit(); });
        return;
    }
    installTrayIcon();
    wireActions();
    setKeepAwake(!services_.defaults.boolean(HostServer::pausedKey));
    server_.onStatus = [this](const std::string& status) {
        // Only the newest status is shown: a burst of them, as a device that stops its stream again
        // and again gives, is one refresh of the panel's model rather than one each.
        {
            std::lock_guard hold(statusMutex_);
            bool onItsWay = pendingStatus_.has_value();
            pendingStatus_ = status;
            if (onItsWay) return;
        }
        main_.async(lifetime_([this] {
            std::string newest;
            {
                std::lock_guard hold(statusMutex_);
                newest = std::move(pendingStatus_).value_or("");
                pendingStatus_.reset();
            }
            statusChanged(newest);
        }));
    };
    server_.onPaired = [this](const std::string&) { main_.async(lifetime_([this] { pairing_.close(); })); };
    start();
    setViewerHostID(server_.hostID());
    away_.onChange = [this](const AwayStatus& status) { awayStatusChanged(status); };
    away_.onUnlock = [this] { screenUnlocked(); };
    curtain_->onTakenBack = [this] { controlTakenBack(); };
    // Where nothing locks, no unlock ever comes: the person is back once the owner check passed.
    curtain_->onOwnerBack = [this] { showTakeBackAlert(); };
    away_.start();
    // Where the system would ask for the two permissions: here nothing can grant them, and where
    // they are refused the session is no X11 one. Said once, for both, after a failed start too.
    if (!services_.capturer.isAllowed() || !services_.poster.isAllowed()) explainPermissions();
}

void AppDelegate::start() {
    if (services_.defaults.boolean(PanelModel::viewerKey)) {
        auto phones = PairedPhones::open(services_.supportFolder);
        bool hasPhones = phones && !phones->phones().empty();
        if (!welcome_.alreadyWelcomed(hasPhones)) {
            server_.setSharing(false);
            setKeepAwake(false);
            if (auto started = server_.start(); !started) {
                statusChanged("Could not start: " + started.error());
                return;
            }
            showWelcome();
            return;
        }
    }
    startSharing();
}

void AppDelegate::startSharing() {
    if (auto started = server_.start(); !started) {
        statusChanged("Could not start: " + started.error());
        return;
    }
    if (server_.pairedPhones().empty() && !services_.defaults.boolean(HostServer::pausedKey)) startPairing();
}

void AppDelegate::showWelcome() {
    welcome_.show({[this] { startPairing(); }, [this] { viewer_.show(); }});
}

void AppDelegate::setViewerHostID(const std::optional<std::string>& hostID) {
    viewer_.setOwnHostID(hostID);
}

void AppDelegate::awayStatusChanged(const AwayStatus& status) {
    server_.setAwayStatus(status);
    model_.refresh();
}

void AppDelegate::screenUnlocked() {
    server_.resumeAfterUnlock();
    showTakeBackAlert();
}

void AppDelegate::willTerminate() {
    curtain_->lower();
    viewer_.end();
    pairing_.close();
    server_.stop();
    awake_.reset();
}

void AppDelegate::anotherStart() {
    log("shell").info("started again; this copy goes on");
    if (pairing_.window()) {
        pairing_.window()->raise();
        pairing_.window()->activateWindow();
        return;
    }
    // Where the person can reach it: at the tray icon, or at the pointer.
    std::optional<QRect> icon;
    if (tray_ && tray_->geometry().isValid()) icon = tray_->geometry();
    panel_.open(icon);
}

void AppDelegate::startPairing() {
    server_.setSharing(true);
    setKeepAwake(true);
    auto secret = PairingSecret::random();
    pairing_.show(secret, [this] { server_.offer(std::nullopt); });
    server_.offer(secret);
}

void AppDelegate::controlTakenBack() {
    // Sharing goes off in the same step, so that no device gets in meanwhile.
    auto device = server_.takeBack();
    // A second take-back before the unlock names its own device.
    if (!device.empty()) takenBackFrom_ = std::move(device);
    pairing_.close();
    setKeepAwake(false);
}

void AppDelegate::showTakeBackAlert() {
    auto taken = std::exchange(takenBackFrom_, std::nullopt);
    if (!taken) return;
    const auto& device = *taken;
    log("shell").info("showing what the take-back did");
    Alert::open(
        {"You took back control of this Mac",
         device + " was disconnected, its terminals were closed, and sharing is off, so no device can "
                  "connect. If you don't know that device, leave sharing off and forget it under Paired "
                  "devices in Mirlbeam's menu.",
         {"Keep Sharing Off", "Turn Sharing On"}},
        appearance_.appearance(), lifetime_([this](std::optional<std::size_t> button) {
            if (button != 1) return;
            server_.setSharing(true);
            setKeepAwake(true);
        }));
}

void AppDelegate::setKeepAwake(bool on) {
    awake_.reset();
    if (on) awake_ = services_.sleep.blockIdleSleep(keepAwakeReason);
}

void AppDelegate::installTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        log("shell").info("no system tray: start the program again to reach it");
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>();
    trayLook_.emplace(*tray_, services_.trayLook, main_);
    tray_->setToolTip("Mirlbeam");
    // On the press of either button, like a menu; the tray's own geometry is only right at that moment,
    // and trays that do not tell it give an empty one, so the panel opens at the pointer.
    QObject::connect(
        tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            QRect icon = tray_->geometry();
            log("shell").info("tray icon pressed ({}) at {},{} {}x{}", static_cast<int>(reason), icon.x(),
                              icon.y(), icon.width(), icon.height());
            panel_.toggle(icon.isValid() && !icon.isEmpty() ? std::optional(icon) : std::nullopt);
        });
    tray_->show();
}

QPixmap AppDelegate::appIcon(const std::string& appID, int pixels) {
    auto app = services_.apps.find(appID);
    if (!app) return {};
    auto png = services_.apps.iconPNG(app->location, pixels);
    QPixmap picture;
    if (png) picture.loadFromData(png->data(), static_cast<uint>(png->size()), "PNG");
    return picture;
}

void AppDelegate::statusChanged(const std::string& status) {
    log("shell").info("status: {}", status);
    model_.setStatus(status);
    model_.refresh();
}

}  // namespace mirl
