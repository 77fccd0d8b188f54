#pragma once
// What every user of XCB here shares: replies freed as XCB wants, and the desktop's scale as the X
// resources tell it.

#include <cstdlib>
#include <memory>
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

}  // namespace mirl::platform::x11
