#include "MirlbeamHost/shell/AwaySteps.h"

#include <algorithm>

namespace mirl {
namespace {

using Button = AwayStep::Button;

constexpr int secondsPerMinute = 60;

AwayStep makeStep(int number, bool done, std::string title, std::string text, Button button = Button::none) {
    return {number, done, std::move(title), std::move(text), button, std::nullopt};
}

/// " minute" or " minutes".
std::string minutes(int count) {
    return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

AwayStep lockStep(const AwayCheck::Locking& locking) {
    AwayStep step = makeStep(2, true, "It doesn't lock by itself", {});
    if (!locking.delay) {
        step.text = "It never asks for a password, so anyone near it can use it.";
    } else if (locking.displayOff < 1 && locking.screenSaver < 1) {
        step.text = lockNote(*locking.delay);
    } else {
        step.done = false;
        step.text = "It locks after about " + minutes(locking.minutesUntilLock()) +
                    " without anyone using it, and Mirlbeam can't use a locked Mac. In Lock Screen settings, "
                    "set the first options, for the screen saver and for turning the display off, to Never.";
        step.button = Button::lockScreenSettings;
    }
    return step;
}

AwayStep powerStep(const std::vector<AwayStatus::Problem>& problems) {
    AwayStep step =
        makeStep(5, true, "It comes back after a power cut", "It starts by itself when the power returns.");
    auto found = std::find_if(problems.begin(), problems.end(), [](const AwayStatus::Problem& problem) {
        return problem.id.str() == "filevault" || problem.id.str() == "power";
    });
    if (found == problems.end()) return step;
    step.done = false;
    step.text = found->advice.str();
    if (found->id.str() == "power") {
        step.button = Button::energySettings;
        step.problem = *found;
    }
    return step;
}

}  // namespace

std::string buttonTitle(Button button) {
    switch (button) {
        case Button::none:
            break;
        case Button::downloadTailscale:
            return "Download Tailscale";
        case Button::openTailscale:
            return "Open Tailscale";
        case Button::lockScreenSettings:
            return "Open Lock Screen Settings";
        case Button::openSettings:
            return "Open Settings";
        case Button::openAtLogin:
            return "Turn On Open at Login";
        case Button::energySettings:
            return "Open Energy Settings";
    }
    return {};
}

std::vector<AwayStep> reachSteps(const PanelModel& model) {
    const bool installed = model.hasTailscaleApp();
    const bool on = model.isOnTailscale();
    return {
        makeStep(1, installed, "Install Tailscale on this Mac", "Download it from Tailscale and open it.",
                 installed ? Button::none : Button::downloadTailscale),
        makeStep(2, on, "Sign in and turn it on",
                 on ? "This Mac can be reached from anywhere."
                    : "Follow the steps Tailscale shows. Remember which account you use.",
                 !on && installed ? Button::openTailscale : Button::none),
        makeStep(3, false, "Do the same on your iPhone or iPad",
                 "Scan this to get Tailscale there. Sign in with the same account, and turn it on."),
        makeStep(4, false, "Try it in Mirlbeam",
                 "In Mirlbeam on the iPhone or iPad, find Away from Home and tap Try It. It works while "
                 "you're still "
                 "at home."),
    };
}

std::vector<AwayStep> keepSteps(const PanelModel& model, bool hasBattery) {
    const bool sharing = model.isSharing();
    const bool privacy = model.allowsPrivacy();
    const bool login = model.opensAtLogin();
    return {
        makeStep(1, sharing, "It stays awake",
                 sharing ? std::string("Mirlbeam keeps it from going to sleep.") +
                               (hasBattery ? " Keep the lid open and the charger plugged in." : "")
                         : "Sharing is off. Turn it on in Mirlbeam's menu."),
        lockStep(model.locking()),
        makeStep(3, privacy, "The screen can stay on",
                 privacy ? "To keep it dark, turn its brightness down. To hide what you do, turn on Privacy "
                           "mode on the "
                           "iPhone or iPad: it covers every screen here."
                         : "Privacy mode, which covers every screen here while a device is connected, is "
                           "turned off in "
                           "Settings.",
                 privacy ? Button::none : Button::openSettings),
        makeStep(4, login, "Mirlbeam opens at login",
                 login ? "It comes back after a restart, once someone logs in."
                       : "Without this, it stays closed after a restart.",
                 login ? Button::none : Button::openAtLogin),
        powerStep(model.problems()),
    };
}

std::string lockNote(int delay) {
    std::string note = "If you turn the display off yourself, it still locks ";
    if (delay < secondsPerMinute) return note + "right away.";
    return note + "after " + minutes(delay / secondsPerMinute) + ".";
}

}  // namespace mirl
