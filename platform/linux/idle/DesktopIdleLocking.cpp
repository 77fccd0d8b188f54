/*
 * Gathers one snapshot per call and leaves every choice between the sources to `combineIdleLock`;
 * only the desktop's name is kept, read from the environment once at construction.
 */
#include "platform/linux/idle/DesktopIdleLocking.h"

#include <cstdlib>

#include "platform/linux/dbus/LogindIdleAction.h"
#include "platform/linux/dbus/XfceIdleLock.h"
#include "platform/linux/idle/IdleLockRule.h"
#include "platform/linux/x11/X11IdleTimes.h"

namespace mirl::platform {

namespace {

std::string currentDesktop() {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");  // NOLINT(concurrency-mt-unsafe)
    return names ? names : "";
}

}  // namespace

// Members are initialised in the order they are declared, so `currentDesktop_` is already filled
// when `gsettings_` is built from it.
DesktopIdleLocking::DesktopIdleLocking(std::shared_ptr<x11::XcbConnection> x)
    : x_(std::move(x)), currentDesktop_(currentDesktop()), gsettings_(currentDesktop_) {}

IdleLockSettings DesktopIdleLocking::read() {
    ServerIdleTimes server;
    // A dead connection counts as none: `server` keeps its initial values.
    if (x_ && x_->alive()) server = x11::readServerIdleTimes(*x_);
    auto desktop = isXfce(currentDesktop_) ? readXfceIdleLock(currentDesktop_) : gsettings_.read();
    return combineIdleLock(server, desktop, readLogindIdleLock());
}

}  // namespace mirl::platform
