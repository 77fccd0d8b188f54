#pragma once
// Proves that the person at the machine is the owner of the account this program runs as, by the
// account's own password.
//
// Threads: any but the main thread: `verify` blocks, about 2 s for a wrong password. Calls may
// overlap. The password is never logged or kept.

#include <string_view>

namespace mirl::platform {

class OwnerCheck {
  public:
    enum class Result {
        passed,
        failed,       ///< A wrong password, or the check was refused.
        noPassword,   ///< The account has no password: there is nothing to prove.
        unavailable,  ///< The system cannot check the password now (no service, a broken policy).
    };

    virtual ~OwnerCheck() = default;
    virtual Result verify(std::string_view password) = 0;
};

}  // namespace mirl::platform
