#include "kit/link/LinkError.h"

#include <cerrno>
#include <cstring>

namespace mirl {

LinkError LinkError::posix(int code) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return {Domain::posix, code, text};
}

LinkError LinkError::tls(std::string description) {
    return {Domain::tls, 0, std::move(description)};
}

bool LinkError::isRefused() const {
    return domain == Domain::posix && code == ECONNREFUSED;
}

}  // namespace mirl
