#pragma once
// What both ends of the protocol agree on before they talk.

#include <cstdint>
#include <string_view>

namespace mirl {

namespace MirlNetwork {
/// The DNS-SD service type under which hosts advertise and viewers browse.
inline constexpr std::string_view serviceType = "_mirlbeam._tcp";
/// The host's TCP port, and the port dialled when an address is typed without one.
inline constexpr std::uint16_t port = 47800;
/// Sent in every hello; receivers do not compare it.
inline constexpr std::int64_t protocolVersion = 2;
/// The one TXT entry, holding the host's identifier.
inline constexpr std::string_view txtKey = "id";
}  // namespace MirlNetwork

/// Ping ids with this bit set are the client's, counted upwards within the upper half; ids without
/// it are the host's. A peer echoes the other side's pings and times its own.
inline constexpr std::uint32_t clientPingBit = 0x80000000;

}  // namespace mirl
