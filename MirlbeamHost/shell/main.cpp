// The program's entry: checks for a display, makes sure only one copy runs, builds the desktop's
// services and hands them to the application delegate.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "MirlbeamHost/server/PairedPhones.h"
#include "MirlbeamHost/shell/AppDelegate.h"
#include "MirlbeamHost/shell/DeveloperModes.h"
#include "MirlbeamHost/shell/FormerName.h"
#include "MirlbeamHost/terminal/TerminalLaunch.h"
#include "kit/base/AsioQueue.h"
#include "kit/base/Log.h"
#include "kit/base/Storage.h"
#include "kit/base/UniqueFd.h"
#include "kit/link/MirlListener.h"
#include "kit/link/Tailscale.h"
#include "kit/link/TlsTransport.h"
#include "platform/ComputerName.h"
#include "platform/DisplayCheck.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/avahi/AvahiAdvertiser.h"
#include "platform/linux/avahi/AvahiBrowser.h"
#include "platform/linux/codec/AvcodecDecoder.h"
#include "platform/linux/dbus/ComputerName.h"
#include "platform/linux/dbus/DesktopScreenSaver.h"
#include "platform/linux/dbus/LogindScreenLock.h"
#include "platform/linux/dbus/LogindSleepInhibitor.h"
#include "platform/linux/dbus/PortalColorScheme.h"
#include "platform/linux/gio/DesktopSettingsPages.h"
#include "platform/linux/gio/GioAppDirectory.h"
#include "platform/linux/idle/DesktopIdleLocking.h"
#include "platform/linux/netlink/NetlinkNetworkPath.h"
#include "platform/linux/pam/PamOwnerCheck.h"
#include "platform/linux/posix/DmCryptDiskEncryption.h"
#include "platform/linux/posix/PathTunnelApp.h"
#include "platform/linux/posix/SysfsPowerSupply.h"
#include "platform/linux/qt/QtDefaults.h"
#include "platform/linux/qt/QtInstaller.h"
#include "platform/linux/qt/QtSingleInstance.h"
#include "platform/linux/x11/QtPaintFence.h"
#include "platform/linux/x11/X11CursorShapes.h"
#include "platform/linux/x11/X11DisplaySleep.h"
#include "platform/linux/x11/X11Displays.h"
#include "platform/linux/x11/X11InputGrab.h"
#include "platform/linux/x11/X11InputPoster.h"
#include "platform/linux/x11/X11KeyNames.h"
#include "platform/linux/x11/X11KeyboardPresence.h"
#include "platform/linux/x11/X11PointerWatch.h"
#include "platform/linux/x11/X11ScreenCovers.h"
#include "platform/linux/x11/X11TrayLook.h"
#include "platform/linux/x11/X11WindowCapturer.h"
#include "platform/linux/x11/X11WindowServer.h"
#include "platform/linux/x11/XcbConnection.h"
#include "platform/linux/xdg/XdgLoginItem.h"

namespace {

/// The desktop of the developer modes, opened as far as a mode needs: the display to look for an
/// app, and the accessibility bus with the input only for a mode that runs.
class DeveloperDesktopParts {
  public:
    // Both functions point back at this object, so it must outlive the mode that calls them.
    mirl::DeveloperDesktop desktop() {
        return {[this] { return windows(); }, [this] { return services(); }};
    }

  private:
    mirl::platform::WindowServer* windows() {
        if (windows_) return &*windows_;
        // A failed attempt is remembered in problem_, so the connection is tried once and later
        // calls return null at once.
        if (!x_ && !problem_) {
            auto x = mirl::platform::x11::XcbConnection::open();
            if (x) {
                x_ = *x;
            } else {
                problem_ = x.error();
            }
        }
        if (!x_) return nullptr;
        // The directory comes first, because the window server is built on a reference to it.
        apps_.emplace();
        windows_.emplace(x_, *apps_);
        return &*windows_;
    }
    mirl::DeveloperServices* services() {
        if (services_) return &*services_;
        // Opens the display if the mode has not looked for an app yet. The accessibility bus and
        // the input are left alone when that fails.
        auto* windows = this->windows();
        if (!windows) {
            std::fprintf(stderr, "mirlbeam: %s\n", problem_.value_or("no display").c_str());
            return nullptr;
        }
        // The scale is taken from the window server, so this cannot be made before it.
        accessibility_.emplace(windows->scale());
        poster_.emplace(x_);
        services_.emplace(*accessibility_, *windows, *poster_, mirl::threadSleep(),
                          mirl::SystemClock::shared());
        return &*services_;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // services go before the parts they refer to, and the window server before its app directory.
    std::optional<std::string> problem_;
    std::shared_ptr<mirl::platform::x11::XcbConnection> x_;
    std::optional<mirl::platform::GioAppDirectory> apps_;
    std::optional<mirl::platform::x11::X11WindowServer> windows_;
    std::optional<mirl::platform::AtspiAccessibility> accessibility_;
    std::optional<mirl::platform::x11::X11InputPoster> poster_;
    std::optional<mirl::DeveloperServices> services_;
};

/// The developer modes look at another app and end the process before anything of the program's own
/// exists; nothing when the command line asks for none that can run, and then nothing of theirs is
/// left open.
std::optional<int> developerMode(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool asked = false;
    // An option counts wherever it stands among the arguments, but must match one of them whole.
    // This cheap look spares an ordinary start the quieter log and the objects below.
    for (const char* option : {"--dump-menus", "--watch-caret", "--dump-layout", "--try-sidebar"})
        asked = asked || std::find(args.begin(), args.end(), option) != args.end();
    if (!asked) return std::nullopt;
    mirl::logOnlyProblems();
    // Declared outside the block so that the result survives it, while the end of the block
    // destroys the parts and closes whatever they opened.
    std::optional<int> status;
    {
        DeveloperDesktopParts parts;
        status = mirl::runDeveloperMode(args, parts.desktop(), std::cout);
    }
    // A mode that did not run leaves the program to start as usual, with its whole log.
    if (!status) mirl::logOnlyProblems(false);
    return status;
}

}  // namespace

// The order of the steps is part of the design. The checks that can end the process come first,
// the signals are blocked before threads start, and the single-copy claim comes before the display
// connection and the services. Returns 2 when there is no usable display, 0 when another copy is
// already running, a developer mode's own status when one ran, and otherwise the event loop's.
int main(int argc, char** argv) {
    // A terminal's first process is this program, which becomes the shell before anything else runs.
    if (argc == 3 && std::string_view(argv[1]) == mirl::terminalChildOption) mirl::terminalChildMain(argv[2]);
    if (auto problem = mirl::platform::displayProblem()) {
        std::fprintf(stderr, "mirlbeam: %s\n", problem->c_str());
        return 2;
    }
    if (auto status = developerMode(argc, argv)) return *status;
    {
        // In a block of their own, so that both settings objects are gone before the program's
        // defaults are opened further down.
        mirl::platform::QtDefaults current;
        mirl::platform::QtDefaults former(mirl::formerName);
        std::error_code missing;
        // The form with an error code does not throw. A path that cannot be looked up counts as
        // absent, and a null pointer is then passed for the former settings.
        bool hasFormer = std::filesystem::exists(former.file(), missing);
        mirl::takeOverFormerName(mirl::applicationSupportFolder().parent_path(),
                                 hasFormer ? &former : nullptr, current);
    }
    // SIGTERM and SIGINT end the program in order: they are read from a descriptor on the main thread,
    // and blocked here, before any thread exists, so that no other thread takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // Threads inherit the mask of the thread that makes them, so blocking here covers those
    // started later. A blocked signal stays pending, which is what lets the descriptor report it.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Non-blocking, because the handler further down reads until nothing is left; on a blocking
    // descriptor its last read would stop the main thread.
    mirl::UniqueFd endingSignals(signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!endingSignals) {
        // Without the descriptor the signals end the program at once, as they would anyway.
        mirl::log("shell").warn("SIGTERM and SIGINT end Mirlbeam at once: {}", mirl::describeError(errno));
        // Left blocked with nobody to read them, the signals would have no effect and the process
        // could not be ended by them.
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Mirlbeam");
    QApplication::setDesktopFileName("com.quenbarrowfields.mirlbeam");
    QApplication::setWindowIcon(QIcon(":/icons/app.svg"));
    // Qt would otherwise quit when the user closes the last window, such as the settings, though
    // the program is meant to go on without one.
    QApplication::setQuitOnLastWindowClosed(false);

    // Null while the services are being built. The claim's callback refers to this variable, not
    // to a copy, so it starts to work when the pointer is set below; another start that arrives
    // earlier is ignored.
    mirl::AppDelegate* delegate = nullptr;
    mirl::platform::QtSingleInstance single;
    if (!single.claim([&] {
            if (delegate) delegate->anotherStart();
        })) {
        std::fprintf(stderr, "mirlbeam: already running; showed the running copy\n");
        // Handing over to the running copy is a normal end, hence status 0.
        return 0;
    }

    auto x = mirl::platform::x11::XcbConnection::open();
    // The earlier display check does not replace this one: the connection is opened on its own and
    // can still fail.
    if (!x) {
        std::fprintf(stderr, "mirlbeam: %s\n", x.error().c_str());
        return 2;
    }
    // From here on the services are locals of main, and the delegate and the viewer take many of
    // them by reference. Being declared before the delegate, they are destroyed after it. A new
    // service must be declared above whatever uses it, as the app directory is above the window
    // server and the window server above the accessibility service that reads its scale.
    mirl::platform::QtDefaults defaults;
    mirl::platform::AvahiAdvertiser advertiser;
    mirl::platform::LogindSleepInhibitor sleep;
    mirl::platform::GioAppDirectory apps;
    mirl::platform::x11::X11WindowServer windows(*x, apps);
    mirl::platform::x11::X11Displays displays(*x, mirl::RetinaDisplay::spec());
    mirl::platform::X11WindowCapturer capturer;
    mirl::platform::x11::X11InputPoster poster(*x);
    mirl::platform::x11::X11PointerWatch pointerWatch;
    mirl::platform::x11::X11CursorShapes cursorShapes(*x);
    mirl::platform::AtspiAccessibility accessibility(windows.scale());
    mirl::platform::LogindScreenLock screenLock;
    mirl::platform::PortalColorScheme colorScheme;
    mirl::platform::x11::X11DisplaySleep serverDisplaySleep(*x);
    mirl::platform::DesktopScreenSaver desktopDisplaySleep;
    // The delegate is given this group and not its two members, which the group reaches by
    // pointer; they must stay declared above it.
    mirl::platform::DisplaySleepGroup displaySleep({&serverDisplaySleep, &desktopDisplaySleep});
    mirl::platform::x11::X11InputGrab inputGrab;
    mirl::platform::NetlinkNetworkPath awayNetwork;
    mirl::platform::DesktopIdleLocking idleLocking(*x);
    mirl::platform::XdgLoginItem loginItem;
    mirl::platform::DmCryptDiskEncryption disk;
    mirl::platform::PathTunnelApp tunnelApp;
    mirl::platform::QtInstaller installer(argv[0]);
    mirl::platform::DesktopSettingsPages settingsPages;
    mirl::platform::SysfsPowerSupply powerSupply;
    mirl::platform::x11::X11TrayLook trayLook(*x);

    // The viewer of other hosts. Its queues are made before the services that report on them, and
    // stopped once the viewer has ended, before anything they might post to goes.
    mirl::AsioQueue net("mirlbeam.net");
    mirl::AsioQueue watch("mirlbeam.watch");
    mirl::AsioQueue decode("mirlbeam.decode");
    mirl::platform::AvahiBrowser browser;
    // A separate watcher from awayNetwork: this one goes to the viewer, the other straight to the
    // delegate.
    mirl::platform::NetlinkNetworkPath networkPath;
    mirl::platform::x11::X11KeyboardPresence keyboard;
    mirl::platform::PamOwnerCheck ownerCheck;
    mirl::platform::codec::AvcodecDecoders decoders;
    mirl::platform::x11::X11KeyNames keyNames(*x);
    // Stays the owner of the fence; the viewer's platform gets the bare pointer, so this must
    // remain alive as long as the viewer.
    auto paintFence = mirl::platform::x11::QtPaintFence::make();
    // Filled by position, so the order of the values has to follow the order of the struct's
    // members. Several entries are functions, which are run when called and so give the computer's
    // name or the addresses of that moment.
    mirl::Viewer::Platform viewer{
        net,
        watch,
        decode,
        [&net](mirl::LinkParameters parameters, mirl::HostPort to) -> std::shared_ptr<mirl::Transport> {
            // The transport works on the net queue, which is captured by reference and declared
            // above, so it is still there when the delegate goes.
            return mirl::TlsTransport::dial(net, std::move(parameters), std::move(to));
        },
        browser,
        networkPath,
        keyboard,
        decoders,
        ownerCheck,
        keyNames,
        mirl::applicationSupportFolder(),
        mirl::cachesFolder() / "icons",
        [] { return mirl::platform::computerName(); },
        [] { return mirl::Tailscale::addresses(); },
        paintFence.get()};

    // Also filled by position. The compositor is asked about through a function, so the answer is
    // the one at the time of the call and not the one at launch.
    mirl::AppDelegate app({defaults,
                           [](mirl::AsioQueue& queue, mirl::LinkParameters parameters, std::uint16_t port)
                               -> std::expected<std::shared_ptr<mirl::Listener>, mirl::LinkError> {
                               auto made = mirl::MirlListener::create(queue, std::move(parameters), port);
                               // The concrete listener comes in a result type of its own, so the
                               // error is passed on and the pointer converted to the interface by
                               // hand.
                               if (!made) return std::unexpected(made.error());
                               return std::shared_ptr<mirl::Listener>(*made);
                           },
                           advertiser,
                           sleep,
                           [] { return mirl::platform::computerName(); },
                           mirl::applicationSupportFolder(),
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
                           [](mirl::Queue& main) -> std::unique_ptr<mirl::platform::ScreenCovers> {
                               // A factory and not a ready object, because the covers need the
                               // main queue, which does not exist in this function and is handed
                               // in by the caller.
                               return std::make_unique<mirl::platform::x11::X11ScreenCovers>(main);
                           },
                           awayNetwork,
                           idleLocking,
                           loginItem,
                           disk,
                           tunnelApp,
                           [] { return mirl::Tailscale::addresses(); },
                           installer,
                           single,
                           settingsPages,
                           powerSupply,
                           [&x] { return (*x)->hasCompositor(); },
                           trayLook,
                           viewer});
    // From here on another start reaches the delegate.
    delegate = &app;

    // Empty when the descriptor could not be made. Declared after the descriptor and the delegate,
    // it is destroyed before both. A signal that came during the start has stayed pending, and is
    // reported once the event loop runs.
    std::optional<QSocketNotifier> onSignal;
    if (endingSignals) {
        onSignal.emplace(endingSignals.get(), QSocketNotifier::Read);
        QObject::connect(&*onSignal, &QSocketNotifier::activated, [&] {
            signalfd_siginfo info{};
            // Everything pending is read, because the notifier would keep firing while the
            // descriptor is readable. SIGTERM and SIGINT together give two records, whereas
            // SIGTERM sent twice before a read gives one. The loop ends when a read returns less
            // than a whole record, here -1 with nothing left. The contents go unused, as both
            // signals mean the same.
            while (::read(endingSignals.get(), &info, sizeof info) == sizeof info) {
            }
            mirl::log("shell").info("asked to end");
            // This makes exec return, by way of aboutToQuit and so of the delegate's
            // willTerminate, just as any other quit does.
            QApplication::quit();
        });
    }
    // Runs while the delegate and all the services still exist, unlike work left to their
    // destructors.
    QObject::connect(&application, &QApplication::aboutToQuit, [&] { app.willTerminate(); });

    app.didFinishLaunching();
    int status = QApplication::exec();
    // The viewer ended with the event loop; what its services still report now reaches nobody.
    net.stop();
    // Stopped by hand, as the end of main would come too late: locals are destroyed in reverse
    // order, so the browser, the decoders and the other viewer services go before these queues,
    // and a task still running could reach one that is gone.
    watch.stop();
    decode.stop();
    return status;
}
