#pragma once
// The user's settings: plain keys, values kept across runs. A Boolean that was never written reads false.
//
// Threads: any; each call is atomic. A write is on disk when it returns.

#include <optional>
#include <string>
#include <string_view>

namespace mirl::platform {

class Defaults {
  public:
    virtual ~Defaults() = default;
    virtual bool boolean(std::string_view key) const = 0;
    virtual void setBoolean(std::string_view key, bool value) = 0;
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual bool contains(std::string_view key) const = 0;
    virtual void remove(std::string_view key) = 0;
};

}  // namespace mirl::platform
