#include "platform/linux/x11/RandrScreens.h"

#include <algorithm>

namespace mirl::platform::x11 {

namespace {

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
    auto primaryCookie = xcb_randr_get_output_primary(c, x.root());
    auto resources = x.reply(xcb_randr_get_screen_resources_current_reply,
                             xcb_randr_get_screen_resources_current(c, x.root()));
    auto primary = x.reply(xcb_randr_get_output_primary_reply, primaryCookie);
    if (!resources) return {};
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    auto names = modeNames(resources.get());

    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
    std::vector<Screen> screens;
    for (int i = 0; i < count; ++i) {
        auto info = x.reply(xcb_randr_get_crtc_info_reply, asked[static_cast<std::size_t>(i)]);
        if (!info || info->mode == XCB_NONE || xcb_randr_get_crtc_info_outputs_length(info.get()) == 0)
            continue;
        Screen screen;
        screen.output = xcb_randr_get_crtc_info_outputs(info.get())[0];
        screen.crtc = crtcs[i];
        screen.mode = info->mode;
        screen.pixels = {double(info->x), double(info->y), double(info->width), double(info->height)};
        for (std::size_t m = 0; m < names.size(); ++m)
            if (modes[m].id == info->mode) screen.modeName = names[m];
        screens.push_back(std::move(screen));
    }
    if (primary) {
        auto main = std::ranges::find(screens, primary->output, &Screen::output);
        if (main != screens.end()) std::rotate(screens.begin(), main, main + 1);
    }
    return screens;
}

}  // namespace mirl::platform::x11
