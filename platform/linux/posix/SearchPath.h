#pragma once
// Finding a program by its name on a search path, as a shell would.
//
// Threads: any. It looks at a few files; nothing else.

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirl::platform {

/// The first executable regular file called `name` in the folders of `searchPath` (a PATH-style
/// list). An empty entry, which stands for the current folder, is passed over.
std::optional<std::filesystem::path> findOnSearchPath(std::string_view name, std::string_view searchPath);

}  // namespace mirl::platform
