/*
 * Puts a few questions to an X server and turns the first unsuitable answer into a sentence for
 * the user. `captureProblem` opens a short-lived connection, has `missingExtension` check the
 * extensions on it, and then looks for XWayland.
 */
#include "platform/linux/x11/CaptureSupport.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shm.h>

#include <string_view>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

// Stops at the first failure for a reason: xcb shuts down a connection on which an absent
// extension is used, so any later question would fail too and blame the wrong extension.
std::optional<std::string> missingExtension(xcb_connection_t* connection) {
    Reply<xcb_composite_query_version_reply_t> composite{xcb_composite_query_version_reply(
        connection,
        xcb_composite_query_version(connection, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
        nullptr)};
    // Version 0.2 and everything from 1.0 on passes; 0.1 does not.
    if (!composite || (composite->major_version == 0 && composite->minor_version < 2))
        return "The window server cannot keep windows off screen (no Composite extension).";
    Reply<xcb_damage_query_version_reply_t> damage{xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr)};
    if (!damage) return "The window server does not report changes to windows (no Damage extension).";
    Reply<xcb_shm_query_version_reply_t> shm{
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)};
    if (!shm) return "The window server cannot share memory with this program (no MIT-SHM extension).";
    Reply<xcb_res_query_version_reply_t> res{xcb_res_query_version_reply(
        connection, xcb_res_query_version(connection, XCB_RES_MAJOR_VERSION, XCB_RES_MINOR_VERSION),
        nullptr)};
    if (!res) return "The window server does not tell which process owns a window (no X-Resource extension).";
    return std::nullopt;
}

std::optional<std::string> captureProblem(const std::string& display) {
    auto opened = connect(display);
    if (!opened) return "The window server does not answer.";
    xcb_connection_t* connection = opened->connection.get();
    if (auto missing = missingExtension(connection)) return missing;
    constexpr std::string_view xwayland = "XWAYLAND";
    // Only the extension's presence matters, so it is looked up by name. No reply counts as a
    // problem too.
    Reply<xcb_query_extension_reply_t> wayland{xcb_query_extension_reply(
        connection, xcb_query_extension(connection, xwayland.size(), xwayland.data()), nullptr)};
    if (!wayland || wayland->present) return "Windows can be shared only in an X11 session.";
    return std::nullopt;
}

}  // namespace mirl::platform::x11
