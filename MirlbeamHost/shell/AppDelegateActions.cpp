// What the panel's and the settings windows' controls do: the delegate's handlers of the panel
// model's actions, with the confirmations they ask first.

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "MirlbeamHost/shell/AppDelegate.h"
#include "MirlbeamHost/shell/DesktopSettings.h"
#include "MirlbeamHost/widgets/Alert.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl {

void AppDelegate::wireActions() {
    auto& actions = model_.actions;
    actions.pair = lifetime_([this] { startPairing(); });
    actions.forget = lifetime_([this](const PairedPhone& phone) { confirmForget(phone); });
    actions.share = lifetime_([this](bool on) { share(on); });
    actions.fix = lifetime_([this](const AwayStatus::Problem& problem) { fix(problem); });
    actions.allowTerminal = lifetime_([this](bool on) { confirmAllowTerminal(on); });
    actions.openAtLogin = lifetime_([this](bool on) { openAtLogin(on); });
    actions.allowRecording = lifetime_([this] { allowRecording(); });
    actions.allowControl = lifetime_([this] { allowControl(); });
    actions.openTailscale = lifetime_([this] { openTailscale(); });
    actions.showSettings = lifetime_([this] { showSettings(); });
    actions.setUpAway = lifetime_([this] { setUpAway(); });
    actions.disconnect = lifetime_([this] { server_.disconnect(); });
    actions.setTab =
        lifetime_([this](const std::string& bundleID, bool isOn) { server_.setTab(bundleID, isOn); });
    actions.openViewer = lifetime_([this] { viewer_.show(); });
    actions.quit = [] { QApplication::quit(); };
}

void AppDelegate::openSettingsPage(platform::SettingsPage page) {
    openDesktopSettings(services_.settingsPages, page, appearance_.appearance());
}

void AppDelegate::confirmForget(const PairedPhone& phone) {
    Alert::open({"Forget " + phone.name.str() + "?",
                 "It is disconnected right away and can't connect again until you pair it.",
                 {"Forget", "Cancel"}},
                appearance_.appearance(), lifetime_([this, id = phone.deviceID.str()](auto button) {
                    if (button == 0) server_.forget(id);
                    model_.refresh();
                }));
}

void AppDelegate::share(bool on) {
    if (!on) pairing_.close();
    server_.setSharing(on);
    setKeepAwake(on);
}

void AppDelegate::fix(const AwayStatus::Problem& problem) {
    if (problem.id == "tailscale") return openTailscale();
    if (problem.id == "power") {
        // This problem comes only from a system tool that Linux does not have.
        Alert::open({"Start up after a power failure",
                     "Turn on starting up after a power failure in this computer's firmware settings.",
                     {"OK"}},
                    appearance_.appearance(), [](auto) {});
        return;
    }
    openAtLogin(true);
}

void AppDelegate::openAtLogin(bool on) {
    if (auto changed = services_.loginItem.setEnabled(on); !changed) {
        log("shell").warn("the login entry could not be changed: {}", changed.error());
        Alert::open(
            {on ? "Mirlbeam could not be set to open at login." : "Mirlbeam could not stop opening at login.",
             changed.error(),
             {"OK"}},
            appearance_.appearance(), [](auto) {});
    }
    away_.refresh();
    model_.refresh();
}

void AppDelegate::confirmAllowTerminal(bool on) {
    Alert::Text text =
        on ? Alert::
                 Text{"Allow Terminal on paired devices?",
                      "Anyone who can unlock a paired iPhone or iPad can then run any command on this Mac as "
                      "you. Turn this on only for devices you trust.",
                      {"Allow", "Cancel"}}
           : Alert::Text{
                 "Turn off Terminal?",
                 "Terminals open on an iPhone or iPad are closed, along with anything running in them.",
                 {"Turn Off", "Cancel"}};
    Alert::open(text, appearance_.appearance(), lifetime_([this, on](auto button) {
                    if (button == 0) server_.setAllowsTerminal(on);
                    // A declined switch goes back to what the server holds.
                    model_.refresh();
                }));
}

void AppDelegate::showSettings() {
    settings_.showSettings();
}

void AppDelegate::setUpAway() {
    settings_.showAway();
}

// Capture and input need nothing allowed on an X server: where they are refused, the session is not
// one, and the way there is another login.
void AppDelegate::allowRecording() {
    explainPermissions();
}

void AppDelegate::allowControl() {
    explainPermissions();
}

void AppDelegate::explainPermissions() {
    Alert::open(
        {"Sharing needs an X11 session",
         "Mirlbeam sees and works windows through the X server. Log out, choose an X11 session at the "
         "login screen, and log in again.",
         {"OK"}},
        appearance_.appearance(), [](auto) {});
}

void AppDelegate::openTailscale() {
    // The tunnel's own desktop entry where it has one; else how to turn it on when it is installed, and
    // the page that tells how to get it when it is not.
    auto apps = services_.apps.installed();
    auto entry = std::ranges::find_if(apps, [](const platform::DesktopApp& app) {
        return lowercased(app.id).find("tailscale") != std::string::npos;
    });
    if (entry != apps.end()) {
        if (auto launched = services_.apps.launch(entry->location); launched) return;
        log("shell").warn("Tailscale's app did not open");
    }
    if (services_.tunnelApp.hasTailscaleApp()) {
        // Installed without a window of its own, as it usually is here: it is turned on from a terminal.
        Alert::open({"Turn On Tailscale",
                     "Tailscale is installed on this computer. To turn it on, run “sudo tailscale up” in a "
                     "terminal and sign in.",
                     {"OK"}},
                    appearance_.appearance(), [](auto) {});
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(AwayCheck::tailscaleDownloadPage())));
}

}  // namespace mirl
