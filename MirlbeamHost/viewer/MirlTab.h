#pragma once
// One tab of the viewer: a host window, an app of the host that has no window, or a host terminal;
// and the form in which a host's tabs are kept between visits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/Bytes.h"
#include "kit/base/PixelBuffer.h"
#include "kit/base/Text.h"
#include "kit/wire/Json.h"

namespace mirl {

/// The state of one terminal tab, shared by the tab and the callbacks of a terminal view. The view
/// calls the three callbacks and keeps `received`, `columns` and `rows`; the session never does.
struct TerminalScreen {
    std::uint32_t id = 0;  ///< The host's terminal id; 0 until the host names one.
    std::function<void(Bytes)> onInput;
    std::function<void(std::uint16_t columns, std::uint16_t rows)> onResize;
    std::function<void(std::string title)> onTitle;
    std::uint64_t received = 0;  ///< Output bytes already held, asked past when shown again.
    std::uint16_t columns = 80;
    std::uint16_t rows = 24;
};

/// Tabs are told apart by an id made new whenever one is created or restored; it is never stored.
using TabID = std::uint64_t;

struct MirlTab {
    TabID id = 0;
    Text appName;
    std::optional<Text> bundleID;
    Text title;
    std::optional<std::uint32_t> windowID;
    /// The last picture of the tab, taken when another tab opens or the connection ends.
    std::optional<PixelRef> snapshot;
    std::shared_ptr<TerminalScreen> terminal;

    bool isTerminal() const { return terminal != nullptr; }

    /// The stored form.
    struct Saved {
        Text appName;
        std::optional<Text> bundleID;
        Text title;
        std::optional<std::uint32_t> windowID;
        std::optional<std::uint32_t> terminalID;
        bool isActive = false;
        bool operator==(const Saved&) const = default;

        json::Value toJson() const;
        /// Requires "appName", "title" and "isActive"; throws `json::ReadError`.
        static Saved fromJson(const json::Value& value);
    };
};

}  // namespace mirl
