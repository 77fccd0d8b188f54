#pragma once
// Where the program keeps its files, and how it writes them: whole, private and never half-written.
//
// Threads: any. Each call works on the files alone and blocks for their input and output.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

/// A moment as the stored files keep it: seconds since 2001-01-01 00:00:00 UTC, with fraction.
struct ReferenceTime {
    double seconds = 0;
    static ReferenceTime now();
    bool operator==(const ReferenceTime&) const = default;
    auto operator<=>(const ReferenceTime&) const = default;
};

/// The user's home folder: $HOME when it is an absolute path, else the account's, else "/".
std::filesystem::path homeFolder();
/// "$XDG_DATA_HOME/Mirlbeam", or "~/.local/share/Mirlbeam" without it.
std::filesystem::path applicationSupportFolder();
/// "$XDG_CACHE_HOME/Mirlbeam", or "~/.cache/Mirlbeam" without it.
std::filesystem::path cachesFolder();

/// Makes `folder` and its parents when missing; the folder itself is made open to its owner only.
/// A folder that already exists keeps its mode.
std::expected<void, std::string> makePrivateFolder(const std::filesystem::path& folder);

/// Replaces `file` with `bytes` through a temporary file beside it, made with mode 0600, given `mode`
/// and flushed before the rename: a private file is never readable by others, and a crash leaves the
/// old contents or the new, never a part. Fails with a sentence; the old file is then untouched.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file,
                                                     std::string_view bytes, mode_t mode = 0600);

/// The whole file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

/// The system's words for an errno value.
std::string describeError(int error);

/// A random UUID in its upper-case text form.
std::string newUuid();

}  // namespace mirl
