#include "platform/linux/x11/X11IdleTimes.h"

#include <xcb/dpms.h>

#include <initializer_list>

namespace mirl::platform::x11 {
namespace {

constexpr int secondsPerMinute = 60;

/// 0 when power management is off, or the server has none.
int displayOffMinutes(const XcbConnection& x) {
    auto* c = x.get();
    const auto* extension = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!extension || !extension->present) return 0;
    auto info = x.reply(xcb_dpms_info_reply, xcb_dpms_info(c));
    if (!info || !info->state) return 0;
    auto timeouts = x.reply(xcb_dpms_get_timeouts_reply, xcb_dpms_get_timeouts(c));
    if (!timeouts) return 0;
    return firstPowerStepMinutes(timeouts->standby_timeout, timeouts->suspend_timeout, timeouts->off_timeout);
}

}  // namespace

int firstPowerStepMinutes(int standby, int suspend, int off) {
    int first = 0;
    for (int seconds : {standby, suspend, off})
        if (seconds > 0 && (first == 0 || seconds < first)) first = seconds;
    return (first + secondsPerMinute - 1) / secondsPerMinute;
}

ServerIdleTimes readServerIdleTimes(const XcbConnection& x) {
    ServerIdleTimes times;
    if (auto saver = x.reply(xcb_get_screen_saver_reply, xcb_get_screen_saver(x.get())))
        times.screenSaverSeconds = saver->timeout;
    times.displayOffMinutes = displayOffMinutes(x);
    return times;
}

}  // namespace mirl::platform::x11
