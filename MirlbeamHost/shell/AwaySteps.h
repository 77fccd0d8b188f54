#pragma once
// What the "Away from Home" window says, step by step, for what the panel's model holds now: each
// step's number, whether it is done, its title, its text and the button it offers. The window draws
// these; nothing here knows of widgets.
//
// Threads: the main thread, as the model.

#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/shell/PanelModel.h"

namespace mirl {

struct AwayStep {
    enum class Button {
        none,
        downloadTailscale,
        openTailscale,
        lockScreenSettings,
        openSettings,
        openAtLogin,
        energySettings,
    };

    int number = 0;
    bool done = false;
    std::string title;
    std::string text;
    Button button = Button::none;
    /// The problem the energy button fixes.
    std::optional<AwayStatus::Problem> problem;
    bool operator==(const AwayStep&) const = default;
};

/// The words on a step's button; empty for none.
std::string buttonTitle(AwayStep::Button button);

/// Reaching this computer through the tunnel: installing it, signing in, the device, trying it.
std::vector<AwayStep> reachSteps(const PanelModel& model);
/// Keeping it available: awake, not locking, the screen, login, power cuts.
std::vector<AwayStep> keepSteps(const PanelModel& model, bool hasBattery);

/// How soon the computer locks once its display is turned off by hand, `delay` seconds after.
std::string lockNote(int delay);

}  // namespace mirl
