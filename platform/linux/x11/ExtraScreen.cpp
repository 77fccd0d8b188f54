#include "platform/linux/x11/ExtraScreen.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/linux/x11/ClientWindows.h"
#include "platform/linux/x11/RandrScreens.h"

namespace mirl::platform::x11 {

namespace {

using namespace std::chrono_literals;

/// How long removal waits for the window manager to take windows off the screen before it goes.
constexpr auto windowsLeaveTimeout = 1s;
constexpr auto windowsLeavePoll = 20ms;

/// How far the barriers reach past the corner, in pixels. Where the pointer leaves the main screen
/// into the dead space beside it, the server puts it on the nearest screen, which may be this one; a
/// barrier that reaches past the corner stops it before that.
constexpr int barrierOverhang = 64;

/// Blanking around the mode's picture, in pixels and lines: what a display that exists only for
/// the server never looks at, but what a mode must have.
constexpr int horizontalBlank = 160, syncOffset = 48, syncWidth = 32;
constexpr int verticalBlank = 40, verticalSyncOffset = 3, verticalSyncWidth = 5;

struct Parts {
    xcb_randr_output_t output = 0;
    xcb_randr_crtc_t crtc = 0;
    xcb_randr_mode_t mode = 0;
};

bool hasEdid(const XcbConnection& x, xcb_randr_output_t output) {
    auto property =
        x.reply(xcb_randr_get_output_property_reply,
                xcb_randr_get_output_property(x.get(), output, x.atom("EDID"), XCB_ATOM_ANY, 0, 1, 0, 0));
    return property && property->num_items > 0;
}

/// An output with no CRTC, in no monitor and with no monitor's EDID behind it, and a free CRTC that
/// can drive it.
std::optional<Parts> spareOutput(const XcbConnection& x) {
    auto* c = x.get();
    auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(c, x.root()));
    auto monitors = x.reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, x.root(), 0));
    if (!resources || !monitors) return std::nullopt;
    std::vector<xcb_randr_output_t> inMonitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const auto* outputs = xcb_randr_monitor_info_outputs(it.data);
        inMonitors.insert(inMonitors.end(), outputs,
                          outputs + xcb_randr_monitor_info_outputs_length(it.data));
    }
    auto time = resources->config_timestamp;
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        auto output = outputs[i];
        if (std::ranges::find(inMonitors, output) != inMonitors.end()) continue;
        auto info = x.reply(xcb_randr_get_output_info_reply, xcb_randr_get_output_info(c, output, time));
        if (!info || info->crtc != XCB_NONE || hasEdid(x, output)) continue;
        const auto* crtcs = xcb_randr_get_output_info_crtcs(info.get());
        for (int k = 0; k < xcb_randr_get_output_info_crtcs_length(info.get()); ++k) {
            auto crtc = x.reply(xcb_randr_get_crtc_info_reply, xcb_randr_get_crtc_info(c, crtcs[k], time));
            if (crtc && crtc->mode == XCB_NONE && xcb_randr_get_crtc_info_outputs_length(crtc.get()) == 0)
                return Parts{.output = output, .crtc = crtcs[k]};
        }
    }
    return std::nullopt;
}

xcb_randr_mode_info_t modeInfo(int width, int height, double refreshHz, std::size_t nameLength) {
    xcb_randr_mode_info_t mode{};
    mode.width = static_cast<std::uint16_t>(width);
    mode.height = static_cast<std::uint16_t>(height);
    mode.hsync_start = static_cast<std::uint16_t>(width + syncOffset);
    mode.hsync_end = static_cast<std::uint16_t>(width + syncOffset + syncWidth);
    mode.htotal = static_cast<std::uint16_t>(width + horizontalBlank);
    mode.vsync_start = static_cast<std::uint16_t>(height + verticalSyncOffset);
    mode.vsync_end = static_cast<std::uint16_t>(height + verticalSyncOffset + verticalSyncWidth);
    mode.vtotal = static_cast<std::uint16_t>(height + verticalBlank);
    mode.dot_clock = static_cast<std::uint32_t>(std::lround(double(mode.htotal) * mode.vtotal * refreshHz));
    mode.name_len = static_cast<std::uint16_t>(nameLength);
    return mode;
}

/// Asks the window manager to bring each window whose centre lies on `extra` to `main`, and waits a
/// moment for it to happen. Answers the windows it asked to move.
std::vector<xcb_window_t> moveWindowsOff(const XcbConnection& x, const Rect& extra, const Rect& main) {
    auto onExtra = [&] {
        std::vector<ClientFacts> found;
        for (auto& facts : readFacts(x, managedClients(x)))
            if (extra.contains({facts.frame.midX(), facts.frame.midY()})) found.push_back(std::move(facts));
        return found;
    };
    auto windows = onExtra();
    std::vector<xcb_window_t> moved;
    for (const auto& facts : windows) {
        moved.push_back(facts.id);
        Rect place{std::max(main.x, main.midX() - facts.frame.width / 2),
                   std::max(main.y, main.midY() - facts.frame.height / 2), facts.frame.width,
                   facts.frame.height};
        requestFrame(x, facts, place, true, false);
    }
    for (auto waited = 0ms; !windows.empty() && waited < windowsLeaveTimeout; waited += windowsLeavePoll) {
        std::this_thread::sleep_for(windowsLeavePoll);
        windows = onExtra();
    }
    return moved;
}

/// Takes the screen apart: windows off it, its CRTC off, the screen shrunk, its mode gone.
std::vector<xcb_window_t> removeParts(const XcbConnection& x, const Parts& parts) {
    auto screens = activeScreens(x);
    auto extra = std::ranges::find(screens, parts.crtc, &Screen::crtc);
    auto main = std::ranges::find_if(screens, [&](const Screen& s) { return s.crtc != parts.crtc; });
    std::vector<xcb_window_t> moved;
    if (extra != screens.end() && main != screens.end())
        moved = moveWindowsOff(x, extra->pixels, main->pixels);
    ServerGrab grab(x);
    if (extra != screens.end()) setCrtc(x, parts.crtc, 0, 0, XCB_NONE, {});
    shrinkToScreens(x);
    x.succeeded(xcb_randr_delete_output_mode_checked(x.get(), parts.output, parts.mode));
    x.succeeded(xcb_randr_destroy_mode_checked(x.get(), parts.mode));
    return moved;
}

/// Whether the output reads "connected", asked the slow way, which probes the outputs anew.
bool readsConnected(const XcbConnection& x, xcb_randr_output_t output) {
    auto resources =
        x.reply(xcb_randr_get_screen_resources_reply, xcb_randr_get_screen_resources(x.get(), x.root()));
    if (!resources) return false;
    auto info = x.reply(xcb_randr_get_output_info_reply,
                        xcb_randr_get_output_info(x.get(), output, resources->config_timestamp));
    return info && info->connection == XCB_RANDR_CONNECTION_CONNECTED;
}

class X11VirtualDisplay final : public ExtraScreen {
  public:
    X11VirtualDisplay(std::shared_ptr<XcbConnection> x, Parts parts) : x_(std::move(x)), parts_(parts) {}
    ~X11VirtualDisplay() override {
        if (onGone) onGone();
        removeParts(*x_, parts_);
        removeBarriers();
    }
    X11VirtualDisplay(const X11VirtualDisplay&) = delete;
    X11VirtualDisplay& operator=(const X11VirtualDisplay&) = delete;

    DisplayID id() const override { return parts_.output; }

    bool moveTo(int left, int top) override {
        auto screens = activeScreens(*x_);
        auto shown = std::ranges::find(screens, parts_.crtc, &Screen::crtc);
        if (shown == screens.end() || left < 0 || top < 0) return false;
        Rect pixels{double(left), double(top), shown->pixels.width, shown->pixels.height};
        auto root = x_->reply(xcb_get_geometry_reply, xcb_get_geometry(x_->get(), x_->root()));
        if (!root) return false;
        bool moved = false;
        {
            ServerGrab grab(*x_);
            moved = setScreenSize(*x_, std::max<double>(root->width, pixels.maxX()),
                                  std::max<double>(root->height, pixels.maxY())) &&
                    setCrtc(*x_, parts_.crtc, left, top, parts_.mode, {parts_.output});
            shrinkToScreens(*x_);
        }
        if (!moved) return false;
        removeBarriers();
        addBarriers(pixels);
        return true;
    }

    /// Blocks the pointer along the screen's left and top edges, and a little beyond the corner: every
    /// place that touches the main screen lies right of it or below it.
    void addBarriers(const Rect& pixels) {
        auto left = static_cast<std::uint16_t>(pixels.x), top = static_cast<std::uint16_t>(pixels.y);
        auto right = static_cast<std::uint16_t>(pixels.maxX()),
             bottom = static_cast<std::uint16_t>(pixels.maxY());
        auto before = [](std::uint16_t edge) {
            return static_cast<std::uint16_t>(std::max(0, edge - barrierOverhang));
        };
        const std::uint16_t edges[2][4] = {{left, before(top), left, bottom},
                                           {before(left), top, right, top}};
        for (const auto& edge : edges) {
            auto barrier = xcb_generate_id(x_->get());
            if (x_->succeeded(xcb_xfixes_create_pointer_barrier_checked(
                    x_->get(), barrier, x_->root(), edge[0], edge[1], edge[2], edge[3], 0, 0, nullptr)))
                barriers_.push_back(barrier);
        }
    }

  private:
    void removeBarriers() {
        for (auto barrier : barriers_)
            x_->succeeded(xcb_xfixes_delete_pointer_barrier_checked(x_->get(), barrier));
        barriers_.clear();
    }

    std::shared_ptr<XcbConnection> x_;
    Parts parts_;
    std::vector<xcb_xfixes_barrier_t> barriers_;
};

}  // namespace

bool hasSpareOutput(const XcbConnection& x) {
    return spareOutput(x).has_value();
}

AddedScreen addExtraScreen(const std::shared_ptr<XcbConnection>& x, const VirtualDisplaySpec& spec) {
    auto parts = spareOutput(*x);
    auto screens = activeScreens(*x);
    double scale = x->scale();
    int width = static_cast<int>(std::lround(spec.width * scale));
    int height = static_cast<int>(std::lround(spec.height * scale));
    if (!parts || screens.empty() || width <= 0 || height <= 0 || spec.refreshHz <= 0 || spec.name.empty())
        return {};
    const Rect main = screens.front().pixels;
    Rect pixels{main.maxX(), main.maxY(), double(width), double(height)};
    auto* c = x->get();
    auto range =
        x->reply(xcb_randr_get_screen_size_range_reply, xcb_randr_get_screen_size_range(c, x->root()));
    auto root = x->reply(xcb_get_geometry_reply, xcb_get_geometry(c, x->root()));
    if (!range || !root || pixels.maxX() > range->max_width || pixels.maxY() > range->max_height) return {};

    bool added = false;
    {
        ServerGrab grab(*x);
        auto made = x->reply(
            xcb_randr_create_mode_reply,
            xcb_randr_create_mode(c, x->root(), modeInfo(width, height, spec.refreshHz, spec.name.size()),
                                  static_cast<std::uint32_t>(spec.name.size()), spec.name.data()));
        if (!made) return {};
        parts->mode = made->mode;
        added = x->succeeded(xcb_randr_add_output_mode_checked(c, parts->output, parts->mode)) &&
                setScreenSize(*x, std::max<double>(root->width, pixels.maxX()),
                              std::max<double>(root->height, pixels.maxY())) &&
                setCrtc(*x, parts->crtc, int(pixels.x), int(pixels.y), parts->mode, {parts->output});
    }
    auto display = std::make_unique<X11VirtualDisplay>(x, *parts);
    if (!added) return {};  // Taken apart again as `display` goes.
    if (!readsConnected(*x, parts->output)) return {nullptr, true};
    display->addBarriers(pixels);
    return {std::move(display), false};
}

std::vector<xcb_window_t> removeExtraScreens(const XcbConnection& x, const std::string& name) {
    auto* c = x.get();
    auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(c, x.root()));
    std::vector<xcb_window_t> moved;
    if (!resources) return moved;
    auto names = modeNames(resources.get());
    const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    std::vector<xcb_randr_mode_t> named;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) named.push_back(modes[i].id);
    if (named.empty()) return moved;
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
        auto info = x.reply(xcb_randr_get_output_info_reply,
                            xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp));
        if (!info) continue;
        const auto* own = xcb_randr_get_output_info_modes(info.get());
        for (int m = 0; m < xcb_randr_get_output_info_modes_length(info.get()); ++m) {
            if (std::ranges::find(named, own[m]) == named.end()) continue;
            auto crtc = info->crtc != XCB_NONE
                            ? x.reply(xcb_randr_get_crtc_info_reply,
                                      xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp))
                            : nullptr;
            bool shown = crtc && crtc->mode == own[m];
            auto off = removeParts(
                x, {.output = outputs[i], .crtc = shown ? info->crtc : xcb_randr_crtc_t{0}, .mode = own[m]});
            moved.insert(moved.end(), off.begin(), off.end());
        }
    }
    // Modes of that name that no output lists any more.
    for (auto mode : named) x.succeeded(xcb_randr_destroy_mode_checked(c, mode));
    return moved;
}

}  // namespace mirl::platform::x11
