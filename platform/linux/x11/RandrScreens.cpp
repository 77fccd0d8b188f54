/*
 * Reads the RandR layout into `Screen` values and changes it through checked requests or ones with
 * a reply. `activeScreens` joins three answers: the resources, each CRTC's state and the primary
 * output. `shrinkToScreens` builds on it and on `setScreenSize`, so it has to run after the CRTC
 * changes it should take into account.
 */
#include "platform/linux/x11/RandrScreens.h"

#include <algorithm>
#include <cmath>

namespace mirl::platform::x11 {

namespace {

constexpr double millimetresPerInch = 25.4;
constexpr double pixelsPerInchAtScaleOne = 96;

// The names lie end to end with no terminators, so each one starts where the lengths before it add
// up to: with lengths 9 and 8, the second is read from offset 9.
std::vector<std::string> namesOf(const xcb_randr_mode_info_t* modes, int count, const std::uint8_t* names) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(reinterpret_cast<const char*>(names) + at, modes[i].name_len);
        at += modes[i].name_len;
    }
    return out;
}

}  // namespace

std::vector<std::string> modeNames(const xcb_randr_get_screen_resources_reply_t* resources) {
    return namesOf(xcb_randr_get_screen_resources_modes(resources),
                   xcb_randr_get_screen_resources_modes_length(resources),
                   xcb_randr_get_screen_resources_names(resources));
}

std::vector<std::string> modeNames(const xcb_randr_get_screen_resources_current_reply_t* resources) {
    return namesOf(xcb_randr_get_screen_resources_current_modes(resources),
                   xcb_randr_get_screen_resources_current_modes_length(resources),
                   xcb_randr_get_screen_resources_current_names(resources));
}

std::vector<Screen> activeScreens(const XcbConnection& x) {
    auto* c = x.get();
    // Sent before the wait for the resources, so that both answers share one round trip.
    auto primaryCookie = xcb_randr_get_output_primary(c, x.root());
    auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(c, x.root()));
    // Collected before the check on the resources, so that an early return leaves no reply
    // waiting.
    auto primary = x.reply(xcb_randr_get_output_primary_reply, primaryCookie);
    if (!resources) return {};
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    auto names = modeNames(resources.get());

    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    // All the questions go out before the first answer is read, which costs about one round trip
    // instead of one for each CRTC.
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
    std::vector<Screen> screens;
    for (int i = 0; i < count; ++i) {
        auto info = x.reply(xcb_randr_get_crtc_info_reply, asked[static_cast<std::size_t>(i)]);
        // A CRTC that is turned off has no mode, and one that cannot be read is skipped as well.
        if (!info || info->mode == XCB_NONE || xcb_randr_get_crtc_info_outputs_length(info.get()) == 0)
            continue;
        Screen screen;
        // Outputs that mirror each other on one CRTC make a single screen, known by the first of
        // them.
        screen.output = xcb_randr_get_crtc_info_outputs(info.get())[0];
        screen.crtc = crtcs[i];
        screen.mode = info->mode;
        screen.pixels = {double(info->x), double(info->y), double(info->width), double(info->height)};
        // `names` follows the order of `modes`, so one index serves both. A mode that is not
        // listed leaves the name empty.
        for (std::size_t m = 0; m < names.size(); ++m)
            if (modes[m].id == info->mode) screen.modeName = names[m];
        screens.push_back(std::move(screen));
    }
    if (primary) {
        auto main = std::ranges::find(screens, primary->output, &Screen::output);
        // Brings the primary to the front and keeps the order of the others: A, B, C with C
        // primary becomes C, A, B.
        if (main != screens.end()) std::rotate(screens.begin(), main, main + 1);
    }
    return screens;
}

bool setScreenSize(const XcbConnection& x, double width, double height) {
    // At scale 1 this is 96 / 25.4, about 3.78 pixels per millimetre, so a width of 1920 is
    // reported as 508 mm; at scale 2 as 254 mm.
    double perMillimetre = pixelsPerInchAtScaleOne * x.scale() / millimetresPerInch;
    return x.succeeded(xcb_randr_set_screen_size_checked(
        x.get(), x.root(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
        static_cast<std::uint32_t>(std::lround(width / perMillimetre)),
        static_cast<std::uint32_t>(std::lround(height / perMillimetre))));
}

bool setCrtc(const XcbConnection& x, xcb_randr_crtc_t crtc, int left, int top, xcb_randr_mode_t mode,
             const std::vector<xcb_randr_output_t>& outputs) {
    // Asked afresh on each call because the server refuses a configuration whose timestamp is
    // older than its last change.
    auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(x.get(), x.root()));
    if (!resources) return false;
    auto set =
        x.reply(xcb_randr_set_crtc_config_reply,
                xcb_randr_set_crtc_config(x.get(), crtc, XCB_CURRENT_TIME, resources->config_timestamp,
                                          static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                          mode, XCB_RANDR_ROTATION_ROTATE_0,
                                          static_cast<std::uint32_t>(outputs.size()), outputs.data()));
    // A reply alone is not success: the server reports a refusal in its status.
    return set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

// Takes the furthest right and bottom edges, measured from the origin: 1920x1080 at 0,0 beside
// 1280x1024 at 1920,0 needs 3200x1080.
void shrinkToScreens(const XcbConnection& x) {
    double width = 0, height = 0;
    for (const auto& screen : activeScreens(x)) {
        width = std::max(width, screen.pixels.maxX());
        height = std::max(height, screen.pixels.maxY());
    }
    // With no active screen, or when the layout could not be read, the size stays as it is.
    if (width > 0 && height > 0) setScreenSize(x, width, height);
}

}  // namespace mirl::platform::x11
