#pragma once
// What every user of XCB here shares: replies freed as XCB wants, and the desktop's scale as the X
// resources tell it.

#include <xcb/res.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace mirl::platform::x11 {

/// Frees what XCB hands out (replies, errors) with `free`, as XCB wants.
struct XcbFree {
    void operator()(void* data) const { std::free(data); }  // NOLINT(cppcoreguidelines-no-malloc)
};
template <class T>
using Reply = std::unique_ptr<T, XcbFree>;

/// Pixels per point from the text of the root's `RESOURCE_MANAGER` property: `Xft.dpi` / 96, and 1
/// when it is unset, unreadable or beyond any real screen.
double scaleFromResources(std::string_view resources);

/// The process id in an answer to a client-ids query asked with the local-pid mask; nothing when
/// the server does not know it.
std::optional<std::int32_t> pidOf(const xcb_res_query_client_ids_reply_t& answer);

}  // namespace mirl::platform::x11
