#pragma once
// Reading what a test or the program under test wrote, and writing what they read.

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace mirl::test {

/// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    try {
        return {std::istreambuf_iterator<char>(in), {}};
    } catch (const std::ios_base::failure&) {
        // The read itself fails for a file of a process that ended while it was read.
        return {};
    }
}

/// Writes `text` as the whole file, making its folders first; false when it could not.
inline bool writeFile(const std::filesystem::path& path, std::string_view text) {
    std::error_code ignored;  // A folder that cannot be made fails the write below.
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace mirl::test
