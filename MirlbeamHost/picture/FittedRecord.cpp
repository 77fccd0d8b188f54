// The JSON form of the fitted windows kept in the user's settings. Numbers are written in their
// shortest form (a whole value as 100, not 100.0); any JSON number is read.

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "MirlbeamHost/picture/WindowFitter.h"

namespace mirl {

namespace {

using Json = nlohmann::json;

// Thrown by the helpers below and caught in encodeRecord and decodeRecord, so it does not reach
// their callers.
struct Malformed {
    std::string what;
};

// Non-finite values are refused because the JSON library would write them as null, which
// readNumber rejects when the record is read back.
Json number(double value) {
    if (!std::isfinite(value)) throw Malformed{"a number that is not finite"};
    constexpr double wholeLimit = 9.007199254740992e15;  // 2^53: every whole double below is exact
    // The limit also keeps the cast within the range of int64. 100.0 is stored as the integer 100,
    // while 100.5 stays a double.
    if (value == std::trunc(value) && std::abs(value) < wholeLimit) return static_cast<std::int64_t>(value);
    return value;
}

// Nested pairs, origin first and then size: [[10,20],[800,600]]. readRect expects the same shape.
Json rect(const Rect& r) {
    return Json::array(
        {Json::array({number(r.x), number(r.y)}), Json::array({number(r.width), number(r.height)})});
}

// The result refers into `object`, so it is valid only while that object lives. The lookup uses
// find because the const operator[] must not be used with a missing key.
const Json& field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw Malformed{std::string("no \"") + key + "\""};
    return *it;
}

double readNumber(const Json& value) {
    // The type is checked before get, here and in readBool, because a mismatch there throws the
    // library's own exception, which decodeRecord does not catch.
    if (!value.is_number()) throw Malformed{"a coordinate that is not a number"};
    return value.get<double>();
}

std::pair<double, double> readPair(const Json& value) {
    if (!value.is_array() || value.size() != 2) throw Malformed{"a pair that is not two numbers"};
    return {readNumber(value[0]), readNumber(value[1])};
}

Rect readRect(const Json& value) {
    if (!value.is_array() || value.size() != 2) throw Malformed{"a rectangle that is not two pairs"};
    auto [x, y] = readPair(value[0]);
    auto [width, height] = readPair(value[1]);
    return {x, y, width, height};
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence the two
// branches. Nothing is rounded or wrapped: for uint32, 4294967295 is accepted, while 4294967296,
// -1 and 3.0 all end at the throw.
template <class Integer>
Integer readInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
            return static_cast<Integer>(n);
    } else if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        // The n < 0 test comes before the cast to unsigned, which would turn a negative value into
        // a huge one and fail the upper bound.
        if (n >= static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) &&
            (n < 0 || static_cast<std::uint64_t>(n) <=
                          static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))) {
            return static_cast<Integer>(n);
        }
    }
    throw Malformed{"an integer out of range or of the wrong type"};
}

bool readBool(const Json& value) {
    if (!value.is_boolean()) throw Malformed{"a flag that is not true or false"};
    return value.get<bool>();
}

// The keys and shapes must stay in step with encodeRecord. A missing field or one of the wrong
// type throws, and extra fields are ignored.
WindowFitter::Fitted readFitted(const Json& object) {
    if (!object.is_object()) throw Malformed{"an entry that is not an object"};
    WindowFitter::Fitted f;
    f.windowID = readInteger<std::uint32_t>(field(object, "windowID"));
    f.pid = readInteger<std::int32_t>(field(object, "pid"));
    f.original = readRect(field(object, "original"));
    f.current = readRect(field(object, "current"));
    auto [width, height] = readPair(field(object, "viewport"));
    f.viewport = {width, height};
    f.parked = readBool(field(object, "parked"));
    f.stowed = readBool(field(object, "stowed"));
    f.corrections = readInteger<std::int64_t>(field(object, "corrections"));
    return f;
}

}  // namespace

// One non-finite coordinate in any window gives nothing for the whole list, so a partial record is
// never returned. An empty list encodes as [].
std::optional<std::string> WindowFitter::encodeRecord(const std::vector<Fitted>& windows) {
    try {
        Json all = Json::array();
        for (const auto& f : windows) {
            // Each inner pair starts with a string, which makes the library build an object from
            // these braces instead of an array.
            all.push_back({
                {"windowID", f.windowID},
                {"pid", f.pid},
                {"original", rect(f.original)},
                {"current", rect(f.current)},
                {"viewport", Json::array({number(f.viewport.width), number(f.viewport.height)})},
                {"parked", f.parked},
                {"stowed", f.stowed},
                {"corrections", f.corrections},
            });
        }
        return all.dump();
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::expected<std::map<platform::WindowID, WindowFitter::Fitted>, std::string> WindowFitter::decodeRecord(
    std::string_view text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    Json all = Json::parse(text, nullptr, false);
    if (all.is_discarded()) return std::unexpected("not valid JSON");
    if (!all.is_array()) return std::unexpected("not an array");
    try {
        std::map<platform::WindowID, Fitted> windows;
        for (const auto& object : all) {
            // A single malformed entry fails the whole record, and the entries already read are
            // dropped with the local map.
            auto f = readFitted(object);
            // When two entries share a windowID, the first one stays and the later one is ignored.
            windows.try_emplace(f.windowID, f);
        }
        return windows;
    } catch (const Malformed& malformed) {
        return std::unexpected(malformed.what);
    }
}

}  // namespace mirl
