#include "platform/linux/posix/SysfsPowerSupply.h"

#include <fstream>
#include <string>
#include <system_error>

namespace mirl::platform {
namespace {

/// The file's first line; empty when it cannot be read.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool SysfsPowerSupply::hasBattery() {
    std::error_code error;
    for (const auto& supply : std::filesystem::directory_iterator(folder_, error)) {
        if (firstLine(supply.path() / "type") == "Battery" && firstLine(supply.path() / "scope") != "Device")
            return true;
    }
    return false;
}

}  // namespace mirl::platform
