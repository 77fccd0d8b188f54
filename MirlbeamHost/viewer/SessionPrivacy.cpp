// The wish that a host cover its own screen while it is used from here, kept per host, and the one
// sentence that explains why it is not in force.

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

bool Session::isPrivacyOn(const std::string& macID) const {
    if (link_ && m_.hostID == macID && m_.privacy) return m_.privacy->isOn;
    return s_.defaults.boolean("privacy." + macID);
}

void Session::setPrivacy(bool on, const std::string& macID) {
    s_.defaults.setBoolean("privacy." + macID, on);
    set(m_.privacyChanges, m_.privacyChanges + 1, Property::privacyChanges);
    if (!link_ || m_.hostID != macID || !m_.phase.isConnected()) return;
    if (!m_.privacy) {
        checkPrivacy();
        return;
    }
    send(msg::SetPrivacy{on});
}

void Session::checkPrivacy() {
    const PairedMac* mac = currentMac();
    if (!mac) return;
    std::string key = "privacy." + mac->id;
    if (!s_.defaults.boolean(key) || (m_.privacy && m_.privacy->isOn)) return;
    const std::string& name = mac->name.str();
    std::string problem;
    if (!m_.privacy) {
        problem = name + " has an older Mirlbeam that can't cover its screen. Update it there.";
    } else if (m_.privacy->isAllowed) {
        problem = name + " couldn't cover its screen.";
    } else {
        problem = "Privacy mode is turned off in Mirlbeam's settings on " + name + ".";
    }
    set(m_.privacyProblem, std::optional(Text(problem)), Property::privacyProblem);
    s_.defaults.setBoolean(key, false);
    set(m_.privacyChanges, m_.privacyChanges + 1, Property::privacyChanges);
}

}  // namespace mirl
