#pragma once
// A panel model over sources that a test sets by hand, and the power supply of the windows that
// read it, for the shell's windows drawn off screen.

#include <map>
#include <string>

#include "MirlbeamHost/shell/PanelModel.h"
#include "platform/PowerSupply.h"
#include "tests/fakes/FakePlatform.h"

namespace mirl::test {

struct ShellModel {
    FakeDefaults defaults;
    bool canRecord = true;
    bool canControl = true;
    bool allowsTerminal = false;
    bool opensAtLogin = false;
    /// The login entry, where a test asks a real one.
    std::function<bool()> loginItem = [this] { return opensAtLogin; };
    bool hasTailscaleApp = false;
    std::optional<AwayStatus> away;
    AwayCheck::Locking locking;
    int refreshes = 0;
    int awayRefreshes = 0;
    PanelModel model{{
        [this](const char* key) { return defaults.boolean(key); },
        [] { return std::optional<HostServer::Activity>(); },
        [this] {
            ++refreshes;
            return std::vector<PairedPhone>();
        },
        [this] { return allowsTerminal; },
        [this] { return away; },
        [this] { return locking; },
        [this] { ++awayRefreshes; },
        [this] { return canRecord; },
        [this] { return canControl; },
        [this] { return loginItem(); },
        [this] { return hasTailscaleApp; },
    }};
};

struct FixedPowerSupply final : platform::PowerSupply {
    bool hasBattery() override { return battery; }
    bool battery = false;
};

}  // namespace mirl::test
