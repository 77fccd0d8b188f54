#pragma once
// The owner check through PAM: the account this program runs as, by its own password.
//
// Threads: `verify` blocks (PAM's delay after a wrong password is about 2 s), so never call it on the
// main thread; calls may overlap, each with a PAM handle of its own. The password goes to PAM once,
// in memory PAM owns and wipes; nothing of it is logged or kept.
//
// The service is "mirlbeam". No file of ours is installed, so on Debian PAM falls back to the system's
// "other" policy, which is the shared login stack: pam_unix checks an ordinary user's own password
// through its setuid helper, with no root. An administrator may give the service a policy of its own.
// Where the policy denies the service outright, the check is unavailable rather than failed.

#include <filesystem>
#include <string_view>

#include "platform/OwnerCheck.h"

namespace mirl::platform {

class PamOwnerCheck final : public OwnerCheck {
  public:
    /// `policyFolder`: where PAM reads the service's policy, instead of the system's own folder.
    explicit PamOwnerCheck(std::filesystem::path policyFolder = {});

    Result verify(std::string_view password) override;

  private:
    std::filesystem::path policyFolder_;
};

}  // namespace mirl::platform
