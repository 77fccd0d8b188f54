#pragma once
// The login item as an XDG autostart entry: a desktop entry in the user's autostart folder that
// starts this very executable. The desktop's session manager reads it at the next login.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/LoginItem.h"

namespace mirl::platform {

class XdgLoginItem final : public LoginItem {
  public:
    /// Finds the entry's place from the environment, once.
    XdgLoginItem();

    bool isEnabled() const override;
    std::expected<void, std::string> setEnabled(bool on) override;

    const std::filesystem::path& entryPath() const { return path_; }

    /// `path` as the one argument of an `Exec` key, escaped as the key's value in the file: quoted
    /// where the rules for desktop entries ask for it. Nothing when the path is not UTF-8, which an
    /// entry cannot hold.
    static std::optional<std::string> execValue(std::string_view path);

  private:
    std::filesystem::path path_;
};

}  // namespace mirl::platform
