// Reads arbitrary bytes as the viewer takes them from a host and a user: as a PNG of an app icon or
// the host's pointer, and as a typed address. An image that is taken must be within the limits, and
// an address must always give somewhere to dial.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MirlbeamHost/viewer/Endpoint.h"
#include "MirlbeamHost/viewer/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto icon = mirl::Icon::fromPng(mirl::Bytes(data, data + size))) {
        if (icon->width < 1 || icon->height < 1 || icon->width > mirl::Icon::maxSide ||
            icon->height > mirl::Icon::maxSide || icon->png.size() != size)
            std::abort();
    }
    auto endpoint = mirl::Endpoint::fromAddress(std::string_view(reinterpret_cast<const char*>(data), size));
    if (endpoint.port == 0) std::abort();
    return 0;
}
