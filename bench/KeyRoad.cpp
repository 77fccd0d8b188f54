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

/// The first stamp of `hop` at or after `after`.
std::optional<Stamp> first(const Stamps& stamps, std::string_view hop, Clock::time_point after) {
    auto found = stamps.find(hop);
    if (found == stamps.end()) return std::nullopt;
    for (const auto& s : found->second)
        if (s.at >= after) return s;
    return std::nullopt;
}

/// The last stamp of `hop` at or before `before`, of picture `id` when one is given.
std::optional<Stamp> last(const Stamps& stamps, std::string_view hop, Clock::time_point before,
                          std::optional<std::uint64_t> id = std::nullopt) {
    auto found = stamps.find(hop);
    if (found == stamps.end()) return std::nullopt;
    for (auto s = found->second.rbegin(); s != found->second.rend(); ++s)
        if (s->at <= before && (!id || s->id == *id)) return *s;
    return std::nullopt;
}

}  // namespace

KeyRoad traceKeys(const std::vector<Clock::time_point>& pressed, const std::vector<Clock::time_point>& seen,
                  const std::string& hostOutput, const std::string& viewerOutput) {
    auto host = read(hostOutput), viewer = read(viewerOutput);
    // The key goes forward from its press to the app's first drawing after it; the picture that showed
    // it is found backward from the bench's sight (the last painting before it, the last picture taken
    // for the screen before that), and followed by its id back to its grab. A grab that came too early
    // to hold the change counts in the wait for the one that did.
    const std::map<std::string_view, const Stamps*> keySide = {{"key", &viewer},
                                                               {"key sent", &viewer},
                                                               {"key read", &host},
                                                               {"key posted", &host},
                                                               {"damage", &host}};
    const std::map<std::string_view, const Stamps*> pictureSide = {
        {"grabbed", &host}, {"converted", &host}, {"encoded", &host}, {"sent", &host},
        {"read", &viewer},  {"decoded", &viewer}, {"to rgb", &viewer}};
    KeyRoad road;
    road.keys = std::min(pressed.size(), seen.size());
    for (std::size_t k = 0; k < road.keys; ++k) {
        std::vector<Clock::time_point> at{pressed[k]};
        bool whole = true;
        for (std::size_t h = 0; whole && h < 5; ++h) {
            auto stamp = first(*keySide.at(keyHops[h]), keyHops[h], at.back());
            whole = stamp && stamp->at <= seen[k];
            if (whole) at.push_back(stamp->at);
        }
        auto painted = whole ? last(viewer, "painted", seen[k]) : std::nullopt;
        auto shown = painted ? last(viewer, "shown", painted->at) : std::nullopt;
        std::vector<Clock::time_point> picture;
        for (std::size_t h = 5; shown && h < 12; ++h) {
            auto stamp = last(*pictureSide.at(keyHops[h]), keyHops[h], shown->at, shown->id);
            if (!stamp) break;
            picture.push_back(stamp->at);
        }
        if (!shown || picture.size() != 7) continue;
        picture.push_back(shown->at);
        picture.push_back(painted->at);
        picture.push_back(seen[k]);
        at.insert(at.end(), picture.begin(), picture.end());
        if (!std::is_sorted(at.begin(), at.end())) continue;
        ++road.traced;
        for (std::size_t h = 0; h < hopCount; ++h) road.hops[h].push_back(seconds(at[h + 1] - at[h]));
    }
    return road;
}

}  // namespace mirl::bench
