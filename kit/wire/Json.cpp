#include "kit/wire/Json.h"

#include <cmath>
#include <limits>

#include "kit/base/Base64.h"

namespace mirl::json {
namespace {

template <class T>
T readRecord(const Value& value);

[[noreturn]] void wrongType(const std::string& where, const char* expected) {
    throw ReadError(where + " is not " + expected);
}

/// A whole number within [lo, hi]; a JSON number with a fraction is not one.
template <class Int>
Int readInteger(const Value& v, const std::string& where) {
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(hi)) throw ReadError(where + " is out of range");
        return static_cast<Int>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < static_cast<std::int64_t>(lo) ||
            (n >= 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(hi)))
            throw ReadError(where + " is out of range");
        return static_cast<Int>(n);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::trunc(d) != d || d < static_cast<double>(lo) ||
            d >= std::ldexp(1.0, std::numeric_limits<Int>::digits))
            throw ReadError(where + " is not a whole number in range");
        return static_cast<Int>(d);
    }
    wrongType(where, "a number");
}

template <class T>
T readAs(const Value& v, const std::string& where) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) wrongType(where, "a Boolean");
        return v.get<bool>();
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint32_t>) {
        return readInteger<T>(v, where);
    } else if constexpr (std::is_same_v<T, Text>) {
        if (!v.is_string()) wrongType(where, "a string");
        return Text(v.get_ref<const std::string&>());
    } else if constexpr (std::is_same_v<T, Bytes>) {
        if (!v.is_string()) wrongType(where, "a Base64 string");
        auto bytes = base64::decode(v.get_ref<const std::string&>());
        if (!bytes) throw ReadError(where + " is not valid Base64");
        return *bytes;
    } else if constexpr (std::is_same_v<T, Value>) {
        return v;
    } else if constexpr (requires {
                             typename T::value_type;
                             typename T::allocator_type;
                         }) {
        if (!v.is_array()) wrongType(where, "an array");
        T out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(readAs<typename T::value_type>(v[i], where + "[" + std::to_string(i) + "]"));
        return out;
    } else {
        return readRecord<T>(v);
    }
}

template <>
Hello readRecord<Hello>(const Value& v) {
    ObjectReader r(v, "hello");
    return {r.required<Text>("name"), r.required<std::int64_t>("protocolVersion"),
            r.required<Text>("deviceID"), r.optional<Bytes>("proof"), r.optional<bool>("wantsPrivacy")};
}
template <>
WindowInfo readRecord<WindowInfo>(const Value& v) {
    ObjectReader r(v, "window");
    return {r.required<std::uint32_t>("id"),   r.required<Text>("appName"),
            r.optional<Text>("bundleID"),      r.required<Text>("title"),
            r.required<std::int64_t>("width"), r.required<std::int64_t>("height")};
}
template <>
AppInfo readRecord<AppInfo>(const Value& v) {
    ObjectReader r(v, "app");
    return {r.required<Text>("bundleID"), r.required<Text>("name")};
}
template <>
PrivacyState readRecord<PrivacyState>(const Value& v) {
    ObjectReader r(v, "privacy state");
    return {r.required<bool>("isOn"), r.required<bool>("isAllowed")};
}
template <>
TerminalInfo readRecord<TerminalInfo>(const Value& v) {
    ObjectReader r(v, "terminal");
    return {r.required<std::uint32_t>("id"), r.required<Text>("title")};
}
template <>
TerminalList readRecord<TerminalList>(const Value& v) {
    ObjectReader r(v, "terminal list");
    return {r.required<bool>("isAllowed"), r.required<std::vector<TerminalInfo>>("terminals")};
}
template <>
AwayStatus::Problem readRecord<AwayStatus::Problem>(const Value& v) {
    ObjectReader r(v, "problem");
    return {r.required<Text>("id"), r.required<Text>("title"), r.required<Text>("advice"),
            r.required<bool>("blocksNow")};
}
template <>
AwayStatus readRecord<AwayStatus>(const Value& v) {
    ObjectReader r(v, "away status");
    return {r.required<std::vector<Text>>("addresses"),
            r.required<std::vector<AwayStatus::Problem>>("problems"), r.optional<bool>("hasTailscaleApp")};
}

}  // namespace

ObjectReader::ObjectReader(const Value& value, std::string what) : object_(value), what_(std::move(what)) {
    if (!value.is_object()) throw ReadError(what_ + " is not an object");
}

template <class T>
T ObjectReader::as(const Value& value, const char* key) const {
    return readAs<T>(value, what_ + "." + key);
}

template bool ObjectReader::as<bool>(const Value&, const char*) const;
template std::int64_t ObjectReader::as<std::int64_t>(const Value&, const char*) const;
template std::uint32_t ObjectReader::as<std::uint32_t>(const Value&, const char*) const;
template Text ObjectReader::as<Text>(const Value&, const char*) const;
template Bytes ObjectReader::as<Bytes>(const Value&, const char*) const;
template Value ObjectReader::as<Value>(const Value&, const char*) const;

template <class T>
std::expected<T, Error> fromJson(const Value& value) {
    try {
        return readAs<T>(value, "value");
    } catch (const ReadError& e) {
        return std::unexpected(Error{e.what()});
    }
}

template std::expected<Hello, Error> fromJson<Hello>(const Value&);
template std::expected<WindowInfo, Error> fromJson<WindowInfo>(const Value&);
template std::expected<AppInfo, Error> fromJson<AppInfo>(const Value&);
template std::expected<PrivacyState, Error> fromJson<PrivacyState>(const Value&);
template std::expected<TerminalInfo, Error> fromJson<TerminalInfo>(const Value&);
template std::expected<TerminalList, Error> fromJson<TerminalList>(const Value&);
template std::expected<AwayStatus, Error> fromJson<AwayStatus>(const Value&);
template std::expected<std::vector<WindowInfo>, Error> fromJson<std::vector<WindowInfo>>(const Value&);
template std::expected<std::vector<AppInfo>, Error> fromJson<std::vector<AppInfo>>(const Value&);

Value toJson(const Hello& h) {
    Value v = {
        {"name", h.name.str()}, {"protocolVersion", h.protocolVersion}, {"deviceID", h.deviceID.str()}};
    if (h.proof) v["proof"] = base64::encode(*h.proof);
    if (h.wantsPrivacy) v["wantsPrivacy"] = *h.wantsPrivacy;
    return v;
}
Value toJson(const WindowInfo& w) {
    Value v = {{"id", w.id},
               {"appName", w.appName.str()},
               {"title", w.title.str()},
               {"width", w.width},
               {"height", w.height}};
    if (w.bundleID) v["bundleID"] = w.bundleID->str();
    return v;
}
Value toJson(const AppInfo& a) {
    return {{"bundleID", a.bundleID.str()}, {"name", a.name.str()}};
}
Value toJson(const PrivacyState& p) {
    return {{"isOn", p.isOn}, {"isAllowed", p.isAllowed}};
}
Value toJson(const TerminalInfo& t) {
    return {{"id", t.id}, {"title", t.title.str()}};
}
Value toJson(const TerminalList& l) {
    return {{"isAllowed", l.isAllowed}, {"terminals", toJson(l.terminals)}};
}
Value toJson(const AwayStatus::Problem& p) {
    return {
        {"id", p.id.str()}, {"title", p.title.str()}, {"advice", p.advice.str()}, {"blocksNow", p.blocksNow}};
}
Value toJson(const AwayStatus& s) {
    Value addresses = Value::array();
    for (const auto& a : s.addresses) addresses.push_back(a.str());
    Value v = {{"addresses", addresses}, {"problems", toJson(s.problems)}};
    if (s.hasTailscaleApp) v["hasTailscaleApp"] = *s.hasTailscaleApp;
    return v;
}

std::string dump(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace mirl::json
