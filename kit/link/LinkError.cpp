/*
 * Builds socket errors from an errno and TLS errors with code 0, and spots a refused connection by
 * domain and code.
 */
#include "kit/link/LinkError.h"

#include <cerrno>

#include "kit/base/Storage.h"

namespace mirl {

LinkError LinkError::posix(int code) {
    return {Domain::posix, code, describeError(code)};
}

LinkError LinkError::tls(std::string description) {
    return {Domain::tls, 0, std::move(description)};
}

bool LinkError::isRefused() const {
    return domain == Domain::posix && code == ECONNREFUSED;
}

}  // namespace mirl
