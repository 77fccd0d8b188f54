#include "platform/linux/x11/X11WindowServer.h"

#include <xcb/shape.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/linux/posix/PseudoTerminals.h"
#include "platform/linux/x11/ClientWindows.h"
#include "platform/linux/x11/RandrScreens.h"
#include "platform/linux/x11/WindowIcons.h"
#include "platform/linux/x11/WindowOwners.h"

namespace mirl::platform::x11 {

namespace {

/// Layers by window type, as far apart as the levels of other desktops keep them.
constexpr int ordinaryLayer = 0;
constexpr int toolbarLayer = 3;
constexpr int dockLayer = 20;
constexpr int menuLayer = 101;
constexpr int tooltipLayer = 102;
constexpr int notificationLayer = 103;
constexpr int splashLayer = 104;

/// Window managers put a client in a frame and perhaps a wrapper or two; no more.
constexpr int maximumFrameDepth = 8;

int layerOf(const XcbConnection& x, const ClientFacts& facts) {
    const auto& e = x.ewmh();
    const std::pair<xcb_atom_t, int> layers[] = {
        {e._NET_WM_WINDOW_TYPE_NORMAL, ordinaryLayer},
        {e._NET_WM_WINDOW_TYPE_DIALOG, ordinaryLayer},
        {e._NET_WM_WINDOW_TYPE_UTILITY, ordinaryLayer},
        {e._NET_WM_WINDOW_TYPE_TOOLBAR, toolbarLayer},
        {e._NET_WM_WINDOW_TYPE_MENU, toolbarLayer},
        {e._NET_WM_WINDOW_TYPE_DOCK, dockLayer},
        {e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, menuLayer},
        {e._NET_WM_WINDOW_TYPE_POPUP_MENU, menuLayer},
        {e._NET_WM_WINDOW_TYPE_COMBO, menuLayer},
        {e._NET_WM_WINDOW_TYPE_DND, menuLayer},
        {e._NET_WM_WINDOW_TYPE_TOOLTIP, tooltipLayer},
        {e._NET_WM_WINDOW_TYPE_NOTIFICATION, notificationLayer},
        {e._NET_WM_WINDOW_TYPE_SPLASH, splashLayer},
    };
    // The first type the window names that is known here wins, as the hints prescribe.
    for (auto type : facts.types)
        for (auto [known, layer] : layers)
            if (type == known) return layer;
    return ordinaryLayer;
}

bool isDesktop(const XcbConnection& x, const ClientFacts& facts) {
    return facts.hasType(x.ewmh()._NET_WM_WINDOW_TYPE_DESKTOP);
}

/// A panel, a dock or a taskbar.
bool isDock(const XcbConnection& x, const ClientFacts& facts) {
    return facts.hasType(x.ewmh()._NET_WM_WINDOW_TYPE_DOCK);
}

/// The processes that own any of these windows.
std::set<std::int32_t> windowOwners(const std::vector<ClientFacts>& clients) {
    std::set<std::int32_t> owners;
    for (const auto& facts : clients)
        if (facts.pid) owners.insert(*facts.pid);
    return owners;
}

/// Whether each process of a listing gives a shell, looked at once however many windows it has. A
/// process with windows of its own in the listing is an app by itself.
class ShellLookup {
  public:
    ShellLookup(ShellProbe& probe, const std::vector<ClientFacts>& clients)
        : probe_(probe), windowOwners_(windowOwners(clients)) {}
    bool givesShell(std::int32_t pid) {
        auto [place, isNew] = known_.try_emplace(pid, false);
        if (isNew)
            place->second =
                probe_.givesShell(pid, [this](std::int32_t p) { return windowOwners_.contains(p); });
        return place->second;
    }

  private:
    ShellProbe& probe_;
    std::set<std::int32_t> windowOwners_;
    std::map<std::int32_t, bool> known_;
};

}  // namespace

X11WindowServer::X11WindowServer(std::shared_ptr<XcbConnection> connection, AppDirectory& apps)
    : x_(std::move(connection)), apps_(apps) {}

double X11WindowServer::scale() const {
    return x_->scale();
}

std::vector<Rect> X11WindowServer::screens() {
    std::vector<Rect> out;
    double s = scale();
    for (const auto& screen : activeScreens(*x_)) out.push_back(inPoints(screen.pixels, s));
    return out;
}

std::expected<std::vector<WindowRecord>, std::string> X11WindowServer::windows() {
    if (!x_->alive()) return std::unexpected("the X server no longer answers");
    auto desktop = currentDesktop(*x_);
    double s = scale();
    OwnerLookup owners(apps_);
    auto clients = readFacts(*x_, managedClients(*x_));
    ShellLookup shells(shells_, clients);
    std::vector<WindowRecord> records;
    for (const auto& facts : clients) {
        if (isDesktop(*x_, facts)) continue;
        WindowRecord record{.id = facts.id,
                            .frame = inPoints(facts.frame, s),
                            .title = facts.title,
                            .layer = layerOf(*x_, facts),
                            .isOnScreen = x11::isOnScreen(*x_, facts, desktop),
                            .isMinimised = x11::isMinimised(*x_, facts, desktop),
                            .owner = std::nullopt};
        if (facts.pid) {
            auto app = owners.appOf(facts);
            record.owner = WindowOwner{std::move(app.appID), std::move(app.appName), *facts.pid,
                                       facts.wmClass, shells.givesShell(*facts.pid)};
        }
        records.push_back(std::move(record));
    }
    if (!x_->alive()) return std::unexpected("the X server no longer answers");
    return records;
}

std::vector<RunningApp> X11WindowServer::runningApps() {
    OwnerLookup owners(apps_);
    auto clients = readFacts(*x_, managedClients(*x_));
    ShellLookup shells(shells_, clients);
    // Panels and docks are the desktop's own, even when their program has a desktop entry that menus
    // show: a process is an app only by a window of another kind.
    std::set<std::int32_t> ownsAppWindows;
    for (const auto& facts : clients)
        if (facts.pid && !isDesktop(*x_, facts) && !isDock(*x_, facts)) ownsAppWindows.insert(*facts.pid);
    std::vector<RunningApp> apps;
    for (const auto& facts : clients) {
        if (!facts.pid || isDesktop(*x_, facts) ||
            std::ranges::find(apps, *facts.pid, &RunningApp::pid) != apps.end())
            continue;
        auto app = owners.appOf(facts);
        RunningApp running;
        running.pid = *facts.pid;
        running.givesShell = shells.givesShell(running.pid);
        if (!app.appID.empty()) running.appID = app.appID;
        if (!app.appName.empty()) running.name = app.appName;
        if (app.entry) {
            running.location = app.entry->location;
            running.policy = app.entry->isAgent ? RunningApp::Policy::accessory : RunningApp::Policy::regular;
        }
        if (!ownsAppWindows.contains(running.pid)) running.policy = RunningApp::Policy::prohibited;
        apps.push_back(std::move(running));
    }
    return apps;
}

std::vector<OnScreenWindow> X11WindowServer::onScreen() {
    auto* c = x_->get();
    double s = scale();
    auto clients = readFacts(*x_, managedClients(*x_));
    // Each client's ancestor among the root's children: the window manager's frame around it.
    // Walked up one level at a time for all of them at once.
    std::vector<xcb_window_t> frames;
    frames.reserve(clients.size());
    std::vector<bool> reached(clients.size(), false);
    for (const auto& client : clients) frames.push_back(client.id);
    for (int depth = 0; depth < maximumFrameDepth; ++depth) {
        std::vector<std::pair<std::size_t, xcb_query_tree_cookie_t>> asked;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (!reached[i]) asked.emplace_back(i, xcb_query_tree(c, frames[i]));
        if (asked.empty()) break;
        for (auto [i, cookie] : asked) {
            auto tree = x_->reply(xcb_query_tree_reply, cookie);
            if (!tree || tree->parent == x_->root() || tree->parent == XCB_NONE)
                reached[i] = true;
            else
                frames[i] = tree->parent;
        }
    }
    auto tree = x_->reply(xcb_query_tree_reply, xcb_query_tree(c, x_->root()));
    if (!tree) return {};
    const auto* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> stacked(children, children + xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(stacked.size());
    for (auto child : stacked) asked.push_back(xcb_get_window_attributes(c, child));
    std::vector<xcb_window_t> others;
    std::vector<OnScreenWindow> shown;
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        auto attributes = x_->reply(xcb_get_window_attributes_reply, asked[i]);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto frame = std::ranges::find(frames, stacked[i]);
        if (frame == frames.end()) {
            others.push_back(stacked[i]);
            shown.push_back({stacked[i], std::nullopt, std::nullopt});
            continue;
        }
        const auto& client = clients[static_cast<std::size_t>(frame - frames.begin())];
        // A minimised client may still have a frame that is mapped.
        if (!client.viewable) continue;
        shown.push_back({client.id, client.pid, inPoints(client.frame, s)});
    }
    // Windows that are their own top level (menus, tooltips, panels without a frame, covers), and
    // which of them let every click through.
    auto facts = readFacts(*x_, others);
    std::vector<std::pair<xcb_window_t, xcb_shape_get_rectangles_cookie_t>> shapes;
    shapes.reserve(others.size());
    for (auto other : others)
        shapes.emplace_back(other, xcb_shape_get_rectangles(c, other, XCB_SHAPE_SK_INPUT));
    std::set<xcb_window_t> passThrough;
    for (auto [window, cookie] : shapes)
        if (auto region = x_->reply(xcb_shape_get_rectangles_reply, cookie);
            region && xcb_shape_get_rectangles_rectangles_length(region.get()) == 0)
            passThrough.insert(window);
    for (auto& window : shown) {
        window.takesInput = !passThrough.contains(window.number);
        auto found = std::ranges::find(facts, window.number, &ClientFacts::id);
        if (found == facts.end()) continue;
        window.pid = found->pid;
        window.bounds = inPoints(found->frame, s);
    }
    std::ranges::reverse(shown);
    return shown;
}

std::vector<WindowID> X11WindowServer::windowsOf(std::int32_t pid) {
    std::vector<WindowID> ids;
    for (const auto& facts : readFacts(*x_, managedClients(*x_)))
        if (facts.pid == pid && !isDesktop(*x_, facts)) ids.push_back(facts.id);
    return ids;
}

bool X11WindowServer::givesShell(std::int32_t pid) {
    // Which processes show windows is asked of the X server only once a helper holds a terminal.
    std::optional<std::set<std::int32_t>> owners;
    return shells_.givesShell(pid, [&](std::int32_t helper) {
        if (!owners) owners = windowOwners(readFacts(*x_, managedClients(*x_)));
        return owners->contains(helper);
    });
}

std::optional<ClientFacts> X11WindowServer::client(WindowID window) {
    return readFacts(*x_, window);
}

std::optional<Rect> X11WindowServer::bounds(WindowID window, std::optional<std::int32_t> pid) {
    auto facts = client(window);
    if (!facts || (pid && facts->pid != pid)) return std::nullopt;
    return inPoints(facts->frame, scale());
}

bool X11WindowServer::exists(WindowID window) {
    return x_->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x_->get(), window)) !=
           nullptr;
}

std::optional<std::string> X11WindowServer::title(WindowID window) {
    auto facts = client(window);
    return facts ? facts->title : std::nullopt;
}

bool X11WindowServer::isOnScreen(WindowID window) {
    auto desktop = currentDesktop(*x_);
    auto facts = client(window);
    return facts && x11::isOnScreen(*x_, *facts, desktop);
}

bool X11WindowServer::isMinimised(WindowID window) {
    auto desktop = currentDesktop(*x_);
    auto facts = client(window);
    return facts && x11::isMinimised(*x_, *facts, desktop);
}

bool X11WindowServer::isFullScreen(WindowID window) {
    auto facts = client(window);
    return facts && facts->hasState(x_->ewmh()._NET_WM_STATE_FULLSCREEN);
}

bool X11WindowServer::maximised(const ClientFacts& facts) const {
    const auto& e = x_->ewmh();
    return facts.hasState(e._NET_WM_STATE_MAXIMIZED_HORZ) && facts.hasState(e._NET_WM_STATE_MAXIMIZED_VERT);
}

bool X11WindowServer::isMaximised(WindowID window) {
    auto facts = client(window);
    return facts && maximised(*facts);
}

bool X11WindowServer::canResize(WindowID window) {
    xcb_size_hints_t hints{};
    auto cookie = xcb_icccm_get_wm_normal_hints(x_->get(), window);
    xcb_generic_error_t* error = nullptr;
    bool read = xcb_icccm_get_wm_normal_hints_reply(x_->get(), cookie, &hints, &error) != 0;
    std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    if (!read) return client(window).has_value();
    constexpr auto both = XCB_ICCCM_SIZE_HINT_P_MIN_SIZE | XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    bool fixed = (hints.flags & both) == both && hints.min_width == hints.max_width &&
                 hints.min_height == hints.max_height;
    return !fixed;
}

std::optional<std::vector<std::uint8_t>> X11WindowServer::iconPNG(std::int32_t pid, int side) {
    return largestIconPNG(*x_, windowsOf(pid), side);
}

}  // namespace mirl::platform::x11
