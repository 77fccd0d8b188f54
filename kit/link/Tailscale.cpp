/*
 * Recognises the tunnel's addresses by their text and lists the ones this computer holds.
 * `addresses` sifts the system's interface list by name, flags and family, turns what is left into
 * numeric text and lets `isTailscaleAddress` decide on the range.
 */
#include "kit/link/Tailscale.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>

#include "kit/base/Text.h"

namespace mirl::Tailscale {
namespace {

constexpr std::string_view ipv6Prefix = "fd7a:115c:a1e0:";
constexpr unsigned firstOctet = 100;
/// The second octet of 100.64.0.0/10.
constexpr unsigned lowestSecondOctet = 64, highestSecondOctet = 127;
constexpr std::string_view tunnelNames[] = {"utun", "tailscale"};
constexpr std::size_t hostTextBytes = NI_MAXHOST;

// `prefix` must be lowercase already: only ASCII capitals of `text` are folded.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

/// One part of a dotted address: an optional sign, then decimal digits, 0 to 255; negative only as zero.
std::optional<unsigned> octet(std::string_view part) {
    bool negative = false;
    if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
        negative = part[0] == '-';
        part.remove_prefix(1);
    }
    if (part.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        // Checked at each digit, so `value` stays below 2560 and a long run of digits cannot
        // overflow it; "0064" still gives 64.
        if (value > 255) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

}  // namespace

bool isTailscaleAddress(std::string_view text) {
    if (startsWithIgnoringCase(text, ipv6Prefix)) return true;
    std::array<unsigned, 4> octets{};
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        std::size_t dot = text.find('.', start);
        // `count` is the index of the part about to be read. "100.64.1" leaves the loop at 2 and
        // is refused below; a fifth part is refused here, before `octets` would be overrun.
        if (count == octets.size()) return false;
        // After the last dot the length is npos, which takes the rest; an empty part, as in
        // "100..1.2", gets nothing from `octet`.
        auto value = octet(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!value) return false;
        octets[count] = *value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return count == 3 && octets[0] == firstOctet && octets[1] >= lowestSecondOctet &&
           octets[1] <= highestSecondOctet;
}

std::vector<std::string> addresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    // Frees the list on each way out, also when a string allocation throws.
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    std::vector<std::string> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
        std::string_view name = entry->ifa_name;
        bool tunnel = false;
        for (auto prefix : tunnelNames) tunnel = tunnel || name.starts_with(prefix);
        if (!tunnel || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET) continue;
        std::array<char, hostTextBytes> host{};
        // The size fits because only AF_INET entries get this far, and NI_NUMERICHOST keeps the
        // call from looking up a name.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host.data(), host.size(), nullptr, 0,
                        NI_NUMERICHOST) != 0)
            continue;
        std::string text = validUtf8(std::string_view(host.data()));
        if (isTailscaleAddress(text)) found.push_back(std::move(text));
    }
    return found;
}

}  // namespace mirl::Tailscale
