#include "bench/KeyRoad.h"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace mirl::bench {
namespace {

struct Stamp {
    std::uint64_t id = 0;
    Clock::time_point at;
};

/// Each hop's stamps in the order they were written.
using Stamps = std::map<std::string, std::vector<Stamp>, std::less<>>;

Stamps read(const std::string& output) {
    static const std::regex line(R"(lag: (.+) (\d+) at (\d+) us)");
    Stamps stamps;
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        auto at = Clock::time_point(std::chrono::microseconds(std::stoll(m[3])));
        stamps[m[1]].push_back({std::stoull(m[2]), at});
    }
    return stamps;
}

/// The first stamp of `hop` at or after `after`, of picture `id` when one is given.
std::optional<Stamp> next(const Stamps& stamps, std::string_view hop, Clock::time_point after,
                          std::optional<std::uint64_t> id = std::nullopt) {
    auto found = stamps.find(hop);
    if (found == stamps.end()) return std::nullopt;
    for (const auto& s : found->second)
        if (s.at >= after && (!id || s.id == *id)) return s;
    return std::nullopt;
}

}  // namespace

KeyRoad traceKeys(const std::vector<Clock::time_point>& pressed, const std::vector<Clock::time_point>& seen,
                  const std::string& hostOutput, const std::string& viewerOutput) {
    auto host = read(hostOutput), viewer = read(viewerOutput);
    // Which program writes each hop; the picture's id holds from the grab on.
    const std::map<std::string_view, const Stamps*> writer = {
        {"key", &viewer},   {"key sent", &viewer}, {"key read", &host},  {"key posted", &host},
        {"damage", &host},  {"grabbed", &host},    {"converted", &host}, {"encoded", &host},
        {"sent", &host},    {"read", &viewer},     {"decoded", &viewer}, {"to rgb", &viewer},
        {"shown", &viewer}, {"painted", &viewer},
    };
    KeyRoad road;
    road.keys = std::min(pressed.size(), seen.size());
    for (std::size_t k = 0; k < road.keys; ++k) {
        std::vector<Clock::time_point> at{pressed[k]};
        std::optional<std::uint64_t> picture;
        bool whole = true;
        for (auto hop : keyHops) {
            if (hop == "on screen") {
                at.push_back(seen[k]);
                break;
            }
            bool byId = picture && hop != "painted";
            auto stamp = next(*writer.at(hop), hop, byId ? Clock::time_point{} : at.back(),
                              byId ? picture : std::nullopt);
            if (!stamp || stamp->at < at.back() || stamp->at > seen[k]) {
                whole = false;
                break;
            }
            if (hop == "grabbed") picture = stamp->id;
            at.push_back(stamp->at);
        }
        if (!whole) continue;
        ++road.traced;
        for (std::size_t h = 0; h < hopCount; ++h) road.hops[h].push_back(seconds(at[h + 1] - at[h]));
    }
    return road;
}

}  // namespace mirl::bench
