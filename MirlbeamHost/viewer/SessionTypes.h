#pragma once
// The values the viewer's session holds: what the window shows, the ways to reach a host, the hosts
// found nearby, the problems it explains, the size rule, the link's health and the host's pointer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "MirlbeamHost/viewer/Endpoint.h"
#include "kit/base/Bytes.h"
#include "kit/base/Geometry.h"
#include "kit/base/Text.h"

namespace mirl {

/// One way to reach a host.
struct Target {
    Text name;
    Endpoint endpoint;
    std::optional<std::string> hostID;
    std::optional<std::string> address;  ///< The address that was typed or stored.
    bool isNearby = false;               ///< The endpoint is a service found on the local network.
    bool operator==(const Target&) const = default;
};

/// What the viewer window shows.
struct Phase {
    struct Browsing {
        bool operator==(const Browsing&) const = default;
    };
    struct Connecting {
        Text name;
        bool operator==(const Connecting&) const = default;
    };
    struct Pairing {
        Target target;
        bool operator==(const Pairing&) const = default;
    };
    struct ChoosingWindow {
        bool operator==(const ChoosingWindow&) const = default;
    };
    struct Streaming {
        bool operator==(const Streaming&) const = default;
    };
    std::variant<Browsing, Connecting, Pairing, ChoosingWindow, Streaming> value;
    bool operator==(const Phase&) const = default;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    /// Connected, with the host's windows or a tab on screen.
    bool isConnected() const { return is<ChoosingWindow>() || is<Streaming>(); }
};

/// One service found on the local network.
struct HostEntry {
    std::string id;  ///< The service's identity, as its endpoint's text.
    Text name;
    Endpoint endpoint;
    std::optional<std::string> hostID;
    bool operator==(const HostEntry&) const = default;
};

/// Why a paired host can't be reached now, in plain words.
struct Trouble {
    enum class Fix { openTailscale, tryAgain };
    Text title;
    Text advice;
    Fix fix = Fix::tryAgain;
    std::string macID;
    bool operator==(const Trouble&) const = default;
};

/// How large the host makes the shown window relative to the view.
enum class Fit { large, medium, small, original };
std::string_view rawValue(Fit fit);
std::optional<Fit> fitFromRaw(std::string_view raw);
/// The factor the view's size is multiplied by for the viewport; 0 asks for no fitting.
double scale(Fit fit);

enum class LinkState { live, slow, silent };

/// The host's pointer image.
struct Cursor {
    Bytes png;
    Size size;
    Point hotSpot;
    bool operator==(const Cursor&) const = default;
};

}  // namespace mirl
