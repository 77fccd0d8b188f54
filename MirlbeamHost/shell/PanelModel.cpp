/*
 * Keeps the observers and reloads the fields through their setters. The list holds observers
 * weakly: the Observation handed to the caller keeps one alive, and notify drops the entries whose
 * Observation is gone.
 */
#include "MirlbeamHost/shell/PanelModel.h"

#include <algorithm>

#include "MirlbeamHost/privacy/PrivacySettings.h"
namespace mirl {

PanelModel::PanelModel(Sources sources) : sources_(std::move(sources)) {}

PanelModel::Observation PanelModel::observe(Observer observer) {
    auto observation = std::make_shared<const Observer>(std::move(observer));
    observers_.push_back(observation);
    return observation;
}

void PanelModel::notify(Field field) {
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    // A copy: an observer may start or end observations while it is told.
    auto observers = observers_;
    // An observer that ended earlier in this round is skipped; one added during it first hears of
    // the next change.
    for (const auto& weak : observers)
        if (auto observer = weak.lock()) (*observer)(field);
}

// Each setter notifies at once, so an observer told of an early field still reads the old values
// of later ones.
void PanelModel::refresh() {
    setSharing(!sources_.defaultsBoolean(HostServer::pausedKey));
    setActivity(sources_.activity());
    setPhones(sources_.phones());
    // Before the first check there is no status, which gives no problems, not checked and not on
    // Tailscale.
    auto away = sources_.awayStatus();
    setProblems(away ? away->problems : std::vector<AwayStatus::Problem>{});
    setChecked(away.has_value());
    setCanRecord(sources_.canRecord());
    setCanControl(sources_.canControl());
    setAllowsTerminal(sources_.allowsTerminal());
    setOpensAtLogin(sources_.opensAtLogin());
    setLocking(sources_.locking());
    setAllowsPrivacy(!sources_.defaultsBoolean(privacySettings::refuses));
    setPrivacyBlocksInput(!sources_.defaultsBoolean(privacySettings::leavesInput));
    setHasTailscaleApp(sources_.hasTailscaleApp());
    setOnTailscale(away && !away->addresses.empty());
}

}  // namespace mirl
