#pragma once
// Whether the program starts when the user logs in.
//
// Threads: the main thread. Reads and writes a small file; failures come back as text for an alert.

#include <expected>
#include <string>

namespace mirl::platform {

class LoginItem {
  public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    /// Registers or removes the program's login entry; the error says why it could not.
    virtual std::expected<void, std::string> setEnabled(bool on) = 0;
};

}  // namespace mirl::platform
