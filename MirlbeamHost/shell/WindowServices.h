#pragma once
// What the settings window and the "Away from Home" window are made with: the main queue for their
// once-a-second timers, the panel's model they show and change, the user defaults the settings write,
// the desktop's look, its settings pages, and its power supply.
//
// Threads: the main thread.

#include <functional>

#include "MirlbeamHost/shell/PanelModel.h"
#include "kit/base/MirlTheme.h"
#include "kit/base/Queue.h"
#include "platform/Defaults.h"
#include "platform/PowerSupply.h"
#include "platform/SettingsPages.h"

namespace mirl {

struct WindowServices {
    Queue& main;
    PanelModel& model;
    /// Where the settings window writes "refusesPrivacy" and "privacyLeavesInput".
    platform::Defaults& defaults;
    std::function<MirlTheme::Appearance()> appearance;
    /// Opens a page of the desktop's settings, or says what to change there.
    std::function<void(platform::SettingsPage)> openSettingsPage;
    platform::PowerSupply& power;
};

}  // namespace mirl
