#pragma once
// The viewer's cache of app icons on disk: one file per bundle identifier, named by the SHA-256 of
// the identifier, holding the PNG bytes as the host sent them. Shared by every host.
//
// Threads: any; every call works on the files alone and reports nothing. A folder or file that cannot
// be made simply leaves no entry, and the icon is asked for again on a later visit.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "MirlbeamHost/viewer/Icon.h"

namespace mirl {

class IconCache {
  public:
    /// A file older than this is not used (and left in place) until the host sends the icon again.
    static constexpr std::chrono::seconds freshness{1'209'600};

    /// `folder` is the cache folder's "icons" folder.
    explicit IconCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    /// Pure: 64 lower-case hex digits of the key's SHA-256, in the cache folder.
    std::filesystem::path file(std::string_view key) const;
    /// Replaces the key's file with the bytes, making the folder when missing.
    void save(ByteView png, std::string_view key) const;
    /// The key's icon when its file is younger than `freshness` and holds a usable PNG.
    std::optional<Icon> load(std::string_view key) const;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace mirl
