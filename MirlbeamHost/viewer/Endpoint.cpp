/*
 * Turns an endpoint into text and an address into an endpoint; neither looks a name up, so the
 * host stays as it was given.
 */
#include "MirlbeamHost/viewer/Endpoint.h"

#include <charconv>
#include <vector>

#include "kit/wire/MirlNetwork.h"

namespace mirl {

std::string Endpoint::text() const {
    if (service) return *service;
    // A host holding a colon is bracketed to keep the port apart: "::1" and 80 give "[::1]:80".
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

Endpoint Endpoint::fromAddress(std::string_view address) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= address.size();) {
        auto end = address.find(':', start);
        if (end == std::string_view::npos) end = address.size();
        if (end > start) pieces.push_back(address.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() == 2) {
        auto digits = pieces[1];
        unsigned value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Digits must fill the whole piece: "mac:80x" and "mac:0" fail here and stay whole as the
        // host.
        if (error == std::errc() && end == digits.data() + digits.size() && value >= 1 && value <= 65535)
            return {std::string(pieces[0]), static_cast<std::uint16_t>(value), std::nullopt};
    }
    return {std::string(address), MirlNetwork::port, std::nullopt};
}

}  // namespace mirl
