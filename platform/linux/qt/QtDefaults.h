#pragma once
// The user's settings in QSettings' INI form at `$XDG_CONFIG_HOME/Mirlbeam/settings.ini`, every key
// under `[General]`. Needs no application object.

#include <filesystem>
#include <mutex>

#include "platform/Defaults.h"

namespace mirl::platform {

class QtDefaults final : public Defaults {
  public:
    /// Finds the file's place from the environment, once.
    QtDefaults();
    /// The settings of `program` (another name of this one), in the same form in its own folder.
    explicit QtDefaults(std::string_view program);

    bool boolean(std::string_view key) const override;
    void setBoolean(std::string_view key, bool value) override;
    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    bool contains(std::string_view key) const override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    /// Makes each call atomic. Each call opens its own QSettings, so that a failed write's status does
    /// not stick to the next one, and a read sees what another process saved.
    mutable std::mutex mutex_;
};

}  // namespace mirl::platform
