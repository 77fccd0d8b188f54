#pragma once
// The tunnel that reaches this computer away from home: its address ranges and this computer's own
// addresses on it. Stateless; any thread may call these at any time.

#include <string>
#include <string_view>
#include <vector>

namespace mirl::Tailscale {

/// True for a dotted IPv4 address in 100.64.0.0/10, or for a text that begins, in any case, with the
/// tunnel's IPv6 prefix "fd7a:115c:a1e0:". Each of the four IPv4 parts is decimal with an optional
/// sign and leading zeros ("-0" is zero). Blanks, zones ("%"), mapped IPv4 and host names are not
/// accepted: callers take a mapped prefix off first.
bool isTailscaleAddress(std::string_view text);

/// This computer's IPv4 addresses on tunnel interfaces (names beginning with "utun" or "tailscale")
/// that are up and accepted by `isTailscaleAddress`, in the order the system lists them, duplicates
/// kept. Empty when there are none or the interfaces cannot be listed.
std::vector<std::string> addresses();

}  // namespace mirl::Tailscale
