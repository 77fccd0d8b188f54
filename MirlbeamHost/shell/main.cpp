// The program's entry: checks for a display, makes sure only one copy runs, builds the desktop's
// services and hands them to the application delegate.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

#include "MirlbeamHost/server/PairedPhones.h"
#include "MirlbeamHost/shell/AppDelegate.h"
#include "kit/base/Log.h"
#include "platform/linux/Services.h"

namespace {

/// Whether an X server answers at $DISPLAY. Checked before the toolkit, which would abort without one.
bool hasDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fprintf(stderr, "mirlbeam: no X display to show its windows on (is DISPLAY set?)\n");
        return 2;
    }
    // SIGTERM and SIGINT end the program in order: they are read from a descriptor on the main thread,
    // and blocked here, before any thread exists, so that no other thread takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    int signals = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

    QApplication application(argc, argv);
    QApplication::setApplicationName("Mirlbeam");
    QApplication::setDesktopFileName("com.quenbarrowfields.mirlbeam");
    QApplication::setWindowIcon(QIcon(":/icons/app.svg"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto services = mirl::platform::makeLinuxServices();
    mirl::AppDelegate* delegate = nullptr;
    if (!services->singleInstance().claim([&] {
            if (delegate) delegate->anotherStart();
        }))
        return 0;

    mirl::AppDelegate app({services->defaults(), services->advertiser(), services->sleepInhibitor(),
                           [] { return mirl::platform::computerName(); }, mirl::applicationSupportFolder()});
    delegate = &app;

    QSocketNotifier onSignal(signals, QSocketNotifier::Read);
    QObject::connect(&onSignal, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) == sizeof info) {
        }
        mirl::log("shell").info("asked to end");
        QApplication::quit();
    });
    QObject::connect(&application, &QApplication::aboutToQuit, [&] { app.willTerminate(); });

    app.didFinishLaunching();
    int status = QApplication::exec();
    ::close(signals);
    return status;
}
