#pragma once
// The plain values that messages carry between a host and its client.

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/Bytes.h"
#include "kit/base/Text.h"

namespace mirl {

/// The first message of each side once the link is ready.
struct Hello {
    Text name;  ///< The sender's display name.
    std::int64_t protocolVersion = 0;
    Text deviceID;                     ///< The host's identifier, or the client's device identifier.
    std::optional<Bytes> proof;        ///< Only from a client: the pairing proof, 32 bytes.
    std::optional<bool> wantsPrivacy;  ///< Only from a client: raise (true) or lower (false) the curtain.
    bool operator==(const Hello&) const = default;
};

/// One shareable window of the host. Its identity is `id`.
struct WindowInfo {
    std::uint32_t id = 0;
    Text appName;
    std::optional<Text> bundleID;
    Text title;
    std::int64_t width = 0;   ///< Points.
    std::int64_t height = 0;  ///< Points.
    bool operator==(const WindowInfo&) const = default;
};

/// One app. Its identity is `bundleID`.
struct AppInfo {
    Text bundleID;
    Text name;
    bool operator==(const AppInfo&) const = default;

    /// Stands for the terminals wherever apps or tabs are listed.
    static const AppInfo& terminal();
};

/// The host's privacy curtain.
struct PrivacyState {
    bool isOn = false;
    bool isAllowed = false;
    bool operator==(const PrivacyState&) const = default;
};

/// A decoder configuration: the picture's size and its parameter sets, each one NAL unit without
/// start code or length.
struct VideoConfig {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes sps;
    Bytes pps;
    bool operator==(const VideoConfig&) const = default;
};

/// One encoded picture: NAL units, each behind its length in 4 big-endian bytes.
struct VideoFrame {
    std::uint64_t ptsMicros = 0;
    bool isKeyframe = false;
    Bytes avcc;
    bool operator==(const VideoFrame&) const = default;
};

/// A point of the picture in fractions of its size, from the top-left corner. Values outside 0...1
/// are allowed here; whoever maps them to a screen decides what they mean.
struct NormalizedPoint {
    float x = 0;
    float y = 0;
    bool operator==(const NormalizedPoint&) const = default;
};

/// A rectangle of the picture, in the same fractions; (x, y) is its top-left corner.
struct PictureRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const PictureRect&) const = default;

    static constexpr PictureRect full() { return {0, 0, 1, 1}; }
};

/// One step of a touch scroll.
struct Scroll {
    enum class Phase : std::uint8_t { began = 1, changed = 2, ended = 3 };
    static std::optional<Phase> phaseFromRaw(std::uint8_t raw);

    Phase phase = Phase::began;
    NormalizedPoint at;
    float dx = 0;  ///< A fraction of the picture's width.
    float dy = 0;  ///< A fraction of the picture's height.
    bool operator==(const Scroll&) const = default;
};

/// One step of a mouse wheel or trackpad scroll from a desktop viewer.
struct WheelStep {
    /// Bits of `phase` and `momentum`; 0 means the event had none.
    enum PhaseBit : std::uint8_t {
        began = 1,
        stationary = 2,
        changed = 4,
        ended = 8,
        cancelled = 16,
        mayBegin = 32
    };

    NormalizedPoint at;
    float dx = 0;  ///< A fraction of the picture's width, or lines when `inLines`.
    float dy = 0;
    std::uint8_t phase = 0;
    std::uint8_t momentum = 0;
    bool inLines = false;
    bool operator==(const WheelStep&) const = default;
};

}  // namespace mirl

template <>
struct std::hash<mirl::WindowInfo> {
    std::size_t operator()(const mirl::WindowInfo& w) const noexcept;
};
template <>
struct std::hash<mirl::AppInfo> {
    std::size_t operator()(const mirl::AppInfo& a) const noexcept;
};
