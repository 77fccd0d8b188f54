#include "MirlbeamHost/shell/DesktopSettings.h"

#include "kit/base/Log.h"

namespace mirl {

Alert::Text settingsPageAdvice(platform::SettingsPage page) {
    using platform::SettingsPage;
    switch (page) {
        case SettingsPage::displays:
            return {"Arrange the displays in your desktop's settings",
                    "Mirlbeam can't open them on this desktop. In the display settings, or with xrandr, "
                    "move the invisible display named Mirlbeam to another corner of your monitor.",
                    {"OK"}};
        case SettingsPage::lockScreen:
            break;
        case SettingsPage::energy:
            return {"Change the power settings of your desktop",
                    "Mirlbeam can't open them on this desktop. Look for them in your desktop's settings or "
                    "in the computer's firmware setup.",
                    {"OK"}};
    }
    return {
        "Change the lock settings of your desktop",
        "Mirlbeam can't open them on this desktop. In your desktop's screen saver and power settings, set "
        "the screen saver, turning the display off and locking the screen to Never.",
        {"OK"}};
}

void openDesktopSettings(platform::SettingsPages& pages, platform::SettingsPage page,
                         MirlTheme::Appearance appearance) {
    if (pages.open(page)) return;
    log("settings").info("no settings page to open; saying what to change instead");
    Alert::open(settingsPageAdvice(page), appearance, [](std::optional<std::size_t>) {});
}

}  // namespace mirl
