/*
 * Takes snapshots of what the server, the apps and the window manager tell about client windows,
 * judges them, and asks the window manager to move or resize one. For a list, `readFacts` has
 * `ask` send the requests of every window before `collect` takes the first reply, so that waiting
 * is shared. `isMinimised` and `isOnScreen` work on such a snapshot and a desktop number that the
 * caller read, so both can be out of date. `requestFrame` takes a rectangle without shadows, like
 * the one `collect` computes.
 */
#include "platform/linux/x11/ClientWindows.h"

#include <xcb/res.h>

#include <algorithm>
#include <cmath>

#include "kit/base/Text.h"

namespace mirl::platform::x11 {

namespace {

/// `WM_STATE`'s value for a window that the window manager iconified.
constexpr std::uint32_t iconicState = 3;
/// `_NET_MOVERESIZE_WINDOW`'s flags: static gravity (the client's own corner, not the frame's), which
/// of x, y, width and height are given, and who asks.
constexpr std::uint32_t staticGravity = 10;
// Bits 8 to 11 say which of the four values count; the source of the request starts at bit 12.
constexpr std::uint32_t givesX = 1U << 8, givesY = 1U << 9, givesWidth = 1U << 10, givesHeight = 1U << 11;
constexpr std::uint32_t sourceShift = 12;

/// The requests for one window, sent together and answered in one go.
struct Pending {
    xcb_window_t id;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t place;
    xcb_get_property_cookie_t netName, name, wmClass, types, states, desktop, extents, appID, wmState, mark;
    xcb_res_query_client_ids_cookie_t client;
    xcb_get_property_cookie_t netPid;
};

// Takes none of the replies to these requests; the cookies go to `collect` for that. A new field
// of `Pending` has to be named here at the same position, as designated initialisers must follow
// the declaration order.
Pending ask(const XcbConnection& x, xcb_window_t window) {
    auto* c = x.get();
    const auto& ewmh = x.ewmh();
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return Pending{
        .id = window,
        .attributes = xcb_get_window_attributes(c, window),
        .geometry = xcb_get_geometry(c, window),
        .place = xcb_translate_coordinates(c, window, x.root(), 0, 0),
        .netName = x.askProperty(window, ewmh._NET_WM_NAME),
        .name = x.askProperty(window, XCB_ATOM_WM_NAME),
        .wmClass = x.askProperty(window, XCB_ATOM_WM_CLASS),
        .types = x.askProperty(window, ewmh._NET_WM_WINDOW_TYPE),
        .states = x.askProperty(window, ewmh._NET_WM_STATE),
        .desktop = x.askProperty(window, ewmh._NET_WM_DESKTOP),
        .extents = x.askProperty(window, x.atom("_GTK_FRAME_EXTENTS")),
        .appID = x.askProperty(window, x.atom("_GTK_APPLICATION_ID")),
        .wmState = x.askProperty(window, x.atom("WM_STATE")),
        .mark = x.askProperty(window, x.atom(maximisedMark)),
        .client = xcb_res_query_client_ids(c, 1, &spec),
        .netPid = x.askProperty(window, ewmh._NET_WM_PID),
    };
}

std::string text(const Property& property) {
    std::string_view bytes(reinterpret_cast<const char*>(property.bytes.data()), property.bytes.size());
    if (property.type != XCB_ATOM_STRING) return validUtf8(bytes);
    // STRING is Latin-1.
    std::string out;
    for (char byte : bytes) {
        // Where `char` is signed, a byte such as 0xE9 is negative and would pass for ASCII in the
        // comparison below.
        auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Every Latin-1 character from 0x80 up takes two bytes in UTF-8: 0xE9 becomes 0xC3
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<xcb_atom_t> atoms(const std::optional<Property>& property) {
    if (!property || property->type != XCB_ATOM_ATOM) return {};
    return property->items();
}

std::optional<std::int32_t> resPid(const XcbConnection& x, xcb_res_query_client_ids_cookie_t cookie) {
    auto answer = x.reply(xcb_res_query_client_ids_reply, cookie);
    return answer ? pidOf(*answer) : std::nullopt;
}

std::optional<std::int32_t> netPid(const XcbConnection& x, xcb_get_property_cookie_t cookie) {
    auto property = x.property(cookie);
    if (!property || property->type != XCB_ATOM_CARDINAL || property->items().empty()) return std::nullopt;
    // A value above the signed range turns negative here and is refused below together with zero.
    auto pid = static_cast<std::int32_t>(property->items()[0]);
    return pid > 0 ? std::optional(pid) : std::nullopt;
}

std::optional<ClientFacts> collect(const XcbConnection& x, const Pending& pending) {
    auto attributes = x.reply(xcb_get_window_attributes_reply, pending.attributes);
    auto geometry = x.reply(xcb_get_geometry_reply, pending.geometry);
    auto place = x.reply(xcb_translate_coordinates_reply, pending.place);
    ClientFacts facts;
    facts.id = pending.id;
    if (auto netName = x.property(pending.netName))
        facts.title = text(*netName);
    else if (auto name = x.property(pending.name))
        facts.title = text(*name);
    if (auto wmClass = x.property(pending.wmClass)) {
        // The instance, a zero byte, the class, a zero byte.
        std::string both(wmClass->bytes.begin(), wmClass->bytes.end());
        // For "term", zero, "Term", zero, the first zero is at 4 and the second at 9, so the class
        // is the 4 bytes from 5. Without a second zero the class runs to the end; without any,
        // everything is the instance and the class stays empty.
        auto zero = both.find('\0');
        facts.instance = validUtf8(both.substr(0, zero));
        if (zero != std::string::npos) {
            auto end = both.find('\0', zero + 1);
            facts.wmClass = validUtf8(both.substr(zero + 1, end == std::string::npos ? end : end - zero - 1));
        }
    }
    facts.types = atoms(x.property(pending.types));
    facts.states = atoms(x.property(pending.states));
    if (auto desktop = x.property(pending.desktop); desktop && !desktop->items().empty())
        facts.desktop = desktop->items()[0];
    if (auto extents = x.property(pending.extents); extents && extents->items().size() == 4) {
        auto values = extents->items();
        facts.extents = {double(values[0]), double(values[1]), double(values[2]), double(values[3])};
    }
    if (auto appID = x.property(pending.appID)) facts.gtkApplicationID = text(*appID);
    if (auto wmState = x.property(pending.wmState); wmState && !wmState->items().empty())
        facts.iconic = wmState->items()[0] == iconicState;
    // Being set is what counts; the property's value is not looked at.
    facts.markedMaximised = x.property(pending.mark).has_value();
    facts.pid = resPid(x, pending.client);
    // The server's own record of the pid comes first, because `_NET_WM_PID` is merely what the app
    // claims. This reply is taken even when it is not needed, since xcb stores an unfetched one
    // until the connection closes.
    auto fallbackPid = netPid(x, pending.netPid);
    if (!facts.pid) facts.pid = fallbackPid;
    // A window destroyed in the meantime lacks some of these replies and yields no facts.
    if (!attributes || !geometry || !place) return std::nullopt;

    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    facts.overrideRedirect = attributes->override_redirect != 0;
    const auto& e = facts.extents;
    // A window at x 100 that is 1052 wide with shadows of 26 on both sides has its frame at 126,
    // 1000 wide.
    facts.frame = {place->dst_x + e.left, place->dst_y + e.top, geometry->width - e.left - e.right,
                   geometry->height - e.top - e.bottom};
    return facts;
}

// Gives the benefit of the doubt: when the window's desktop or the current one is unknown, the
// window counts as being on it.
bool onDesktop(const XcbConnection& x, const ClientFacts& facts, std::optional<std::uint32_t> desktop) {
    return !facts.desktop || !desktop || *facts.desktop == *desktop || *facts.desktop == allDesktops ||
           facts.hasState(x.ewmh()._NET_WM_STATE_STICKY);
}

}  // namespace

bool ClientFacts::hasState(xcb_atom_t state) const {
    return std::ranges::find(states, state) != states.end();
}

bool ClientFacts::hasType(xcb_atom_t type) const {
    return std::ranges::find(types, type) != types.end();
}

// The stacking list sets the order, and clients found only in the other list follow at the end,
// once each: A, B and then B, C give A, B, C. A property that is absent or not a list of windows
// adds nothing.
std::vector<xcb_window_t> managedClients(const XcbConnection& x) {
    const auto& ewmh = x.ewmh();
    auto stacking = x.askProperty(x.root(), ewmh._NET_CLIENT_LIST_STACKING);
    auto clients = x.askProperty(x.root(), ewmh._NET_CLIENT_LIST);
    std::vector<xcb_window_t> windows;
    if (auto list = x.property(stacking); list && list->type == XCB_ATOM_WINDOW) windows = list->items();
    if (auto list = x.property(clients); list && list->type == XCB_ATOM_WINDOW)
        for (auto window : list->items())
            if (std::ranges::find(windows, window) == windows.end()) windows.push_back(window);
    return windows;
}

// The result can be shorter than `windows`, because vanished ones are skipped, so match entries by
// `id` and not by position.
std::vector<ClientFacts> readFacts(const XcbConnection& x, const std::vector<xcb_window_t>& windows) {
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (auto window : windows) pending.push_back(ask(x, window));
    std::vector<ClientFacts> facts;
    for (const auto& one : pending)
        if (auto read = collect(x, one)) facts.push_back(std::move(*read));
    return facts;
}

std::optional<ClientFacts> readFacts(const XcbConnection& x, xcb_window_t window) {
    return collect(x, ask(x, window));
}

std::optional<std::uint32_t> currentDesktop(const XcbConnection& x) {
    auto property = x.property(x.root(), x.ewmh()._NET_CURRENT_DESKTOP);
    if (!property || property->items().empty()) return std::nullopt;
    return property->items()[0];
}

bool isMinimised(const XcbConnection& x, const ClientFacts& facts, std::optional<std::uint32_t> desktop) {
    // Some window managers hide the windows of the other workspaces the same way.
    return (facts.iconic || facts.hasState(x.ewmh()._NET_WM_STATE_HIDDEN)) && onDesktop(x, facts, desktop);
}

// A window of another desktop is neither minimised nor on screen, so one answer does not follow
// from the other.
bool isOnScreen(const XcbConnection& x, const ClientFacts& facts, std::optional<std::uint32_t> desktop) {
    return facts.viewable && !isMinimised(x, facts, desktop) && onDesktop(x, facts, desktop);
}

// Sends a request that the window manager may adjust or ignore; `facts` keeps the old frame until
// it is read again.
void requestFrame(const XcbConnection& x, const ClientFacts& facts, const Rect& frame, bool origin,
                  bool size) {
    const auto& e = facts.extents;
    // With both origin and size the value is 0xF0A plus the source bits. Values whose bit is not
    // set are still sent but do not count.
    std::uint32_t flags = staticGravity | fromPager << sourceShift;
    if (origin) flags |= givesX | givesY;
    if (size) flags |= givesWidth | givesHeight;
    // Signed on the wire: a window may start left of or above the desktop.
    auto pixels = [](double value) {
        // -12.4 rounds to -12 and travels as 4294967284. The step through a signed integer
        // matters, as converting a negative double straight to unsigned is undefined.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value)));
    };
    // Adds the shadows back, because the request is about the whole window: a frame at 126 that is
    // 1000 wide, with 26 on both sides, asks for 100 and 1052.
    const std::uint32_t data[5] = {flags, pixels(frame.x - e.left), pixels(frame.y - e.top),
                                   pixels(frame.width + e.left + e.right),
                                   pixels(frame.height + e.top + e.bottom)};
    x.sendToWindowManager(facts.id, x.ewmh()._NET_MOVERESIZE_WINDOW, data);
}

}  // namespace mirl::platform::x11
