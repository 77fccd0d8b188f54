#pragma once
// Sends the user to a page of the desktop's own settings: the page itself where the desktop has one
// and its program is installed, and otherwise an alert that says what to change there. The settings
// window, the "Away from Home" window and the delegate's handlers all go through here.
//
// Threads: the main thread.

#include "MirlbeamHost/widgets/Alert.h"
#include "kit/base/MirlTheme.h"
#include "platform/SettingsPages.h"

namespace mirl {

/// What the alert says when the page cannot be opened.
Alert::Text settingsPageAdvice(platform::SettingsPage page);

void openDesktopSettings(platform::SettingsPages& pages, platform::SettingsPage page,
                         MirlTheme::Appearance appearance);

}  // namespace mirl
