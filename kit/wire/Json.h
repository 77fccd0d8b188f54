#pragma once
// The JSON form of the records: keys are field names, absent optionals are left out, byte fields are
// Base64 with padding. Reading ignores unknown keys and fails on a missing required key, a value of
// the wrong type or a number outside its field's range.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kit/wire/AwayStatus.h"
#include "kit/wire/Records.h"
#include "kit/wire/TerminalRecords.h"

namespace mirl::json {

using Value = nlohmann::json;

/// Why a JSON text could not be read, in the reader's words.
struct Error {
    std::string what;
    bool operator==(const Error&) const = default;
};

Value toJson(const Hello&);
Value toJson(const WindowInfo&);
Value toJson(const AppInfo&);
Value toJson(const PrivacyState&);
Value toJson(const TerminalInfo&);
Value toJson(const TerminalList&);
Value toJson(const AwayStatus::Problem&);
Value toJson(const AwayStatus&);
template <class T>
Value toJson(const std::vector<T>& list) {
    Value out = Value::array();
    for (const auto& item : list) out.push_back(toJson(item));
    return out;
}

/// Reads one record (or a list of records) from a parsed value.
template <class T>
std::expected<T, Error> fromJson(const Value& value);

/// Compact JSON text. Invalid UTF-8 in a text field is written as U+FFFD, so that one bad window
/// title never loses a whole list.
std::string dump(const Value& value);

template <class T>
std::string write(const T& value) {
    return dump(toJson(value));
}

/// Parses and reads; a text that is not JSON fails with the parser's words.
template <class T>
std::expected<T, Error> read(std::string_view text) {
    Value value = Value::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(Error{"not valid JSON"});
    return fromJson<T>(value);
}

/// Thrown inside readers; `fromJson` turns it into an `Error`.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Reads the fields of one JSON object for code that keeps records in files of its own.
/// Throws `ReadError`; null or absent optionals are nothing.
class ObjectReader {
  public:
    ObjectReader(const Value& value, std::string what);

    template <class T>
    T required(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw ReadError(what_ + ": the key \"" + key + "\" is missing");
        return as<T>(*it, key);
    }
    template <class T>
    std::optional<T> optional(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        return as<T>(*it, key);
    }

  private:
    template <class T>
    T as(const Value& value, const char* key) const;

    const Value& object_;
    std::string what_;
};

}  // namespace mirl::json
