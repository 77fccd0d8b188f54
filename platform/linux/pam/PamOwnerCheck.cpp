#include "platform/linux/pam/PamOwnerCheck.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl::platform {
namespace {

constexpr const char* serviceName = "mirlbeam";

spdlog::logger& logger() {
    return log("owner");
}

std::optional<std::string> accountName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return std::string(found->pw_name);
}

/// Frees answers that never reached PAM, wiping the password in them first.
void dropAnswers(pam_response* answers, int count) {
    for (int i = 0; i < count; ++i) {
        if (!answers[i].resp) continue;
        ::explicit_bzero(answers[i].resp, std::strlen(answers[i].resp));
        std::free(answers[i].resp);
    }
    std::free(answers);
}

/// Answers every hidden prompt with the password. A prompt that shows what is typed asks for something
/// other than a password (a one-time code, a user name), which this check cannot give.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    const auto& password = *static_cast<const std::string_view*>(data);
    if (count <= 0) return PAM_CONV_ERR;
    auto* answers =
        static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                answers[i].resp = strndup(password.data(), password.size());
                if (!answers[i].resp) {
                    dropAnswers(answers, count);
                    return PAM_BUF_ERR;
                }
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                if (messages[i]->msg) logger().info("PAM says: {}", validUtf8(messages[i]->msg));
                break;
            default:
                dropAnswers(answers, count);
                return PAM_CONV_ERR;
        }
    }
    *out = answers;
    return PAM_SUCCESS;
}

struct PamEnd {
    int* status;
    void operator()(pam_handle_t* handle) const { pam_end(handle, *status); }
};

OwnerCheck::Result resultOf(int status) {
    switch (status) {
        case PAM_SUCCESS:
            return OwnerCheck::Result::passed;
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_MAXTRIES:
        case PAM_PERM_DENIED:
        case PAM_ACCT_EXPIRED:
            return OwnerCheck::Result::failed;
        default:
            return OwnerCheck::Result::unavailable;
    }
}

}  // namespace

PamOwnerCheck::PamOwnerCheck(std::filesystem::path policyFolder) : policyFolder_(std::move(policyFolder)) {}

OwnerCheck::Result PamOwnerCheck::verify(std::string_view password) {
    auto user = accountName();
    if (!user) {
        logger().error("cannot check the owner: this account has no name");
        return Result::unavailable;
    }
    pam_conv conversation{converse, &password};
    pam_handle_t* raw = nullptr;
    // Without a folder of its own, the plain start: it reads the same system folder, and it is the
    // call that tools which stand in for the system's policy (a PAM test wrapper) take over.
    int status = policyFolder_.empty() ? pam_start(serviceName, user->c_str(), &conversation, &raw)
                                       : pam_start_confdir(serviceName, user->c_str(), &conversation,
                                                           policyFolder_.c_str(), &raw);
    std::unique_ptr<pam_handle_t, PamEnd> handle(raw, PamEnd{&status});
    if (status != PAM_SUCCESS) {
        logger().error("cannot check the owner: {}", pam_strerror(raw, status));
        return Result::unavailable;
    }
    // An empty password passes only an account that has none, which proves nothing about who is here.
    int flags = PAM_SILENT | (password.empty() ? 0 : PAM_DISALLOW_NULL_AUTHTOK);
    status = pam_authenticate(handle.get(), flags);
    if (status == PAM_SUCCESS && password.empty()) {
        logger().warn("cannot check the owner: the account has no password");
        return Result::noPassword;
    }
    if (status == PAM_SUCCESS) {
        status = pam_acct_mgmt(handle.get(), PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        // The password was right; that it is due for a change is not this check's concern.
        if (status == PAM_NEW_AUTHTOK_REQD) status = PAM_SUCCESS;
    }
    auto result = resultOf(status);
    if (result == Result::passed) {
        logger().info("the owner proved the account's password");
    } else if (result == Result::failed) {
        logger().info("the owner check failed: {}", pam_strerror(handle.get(), status));
    } else {
        logger().error("cannot check the owner: {}", pam_strerror(handle.get(), status));
    }
    return result;
}

}  // namespace mirl::platform
