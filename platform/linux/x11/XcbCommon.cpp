/*
 * Reads plain values out of data the server has already sent, without a request of its own: the
 * scale from the resource text and a pid from a client-ids answer.
 */
#include "platform/linux/x11/XcbCommon.h"

#include <charconv>

namespace mirl::platform::x11 {
namespace {

constexpr double dotsPerInchAtScaleOne = 96;
/// A larger value is taken for a mistake, not for a screen.
constexpr double largestDpi = 960;

}  // namespace

// The first line that starts with the key decides, even when its value is unusable.
// \"Xft.dpi:\\t144\" gives 144 / 96 = 1.5.
double scaleFromResources(std::string_view resources) {
    constexpr std::string_view key = "Xft.dpi:";
    for (std::size_t at = 0; at < resources.size();) {
        auto end = resources.find('\n', at);
        if (end == std::string_view::npos) end = resources.size();
        auto line = resources.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        double dpi = 0;
        // `from_chars` takes no leading blanks, hence the stripping above; text after the number
        // is ignored.
        auto [rest, problem] = std::from_chars(line.data(), line.data() + line.size(), dpi);
        if (problem == std::errc() && dpi > 0 && dpi <= largestDpi) return dpi / dotsPerInchAtScaleOne;
        return 1;
    }
    return 1;
}

std::optional<std::int32_t> pidOf(const xcb_res_query_client_ids_reply_t& answer) {
    for (auto ids = xcb_res_query_client_ids_ids_iterator(&answer); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        // The length is tested before the value is read, as an entry may carry no words.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        auto pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(ids.data));
        if (pid > 0) return pid;
    }
    return std::nullopt;
}

}  // namespace mirl::platform::x11
