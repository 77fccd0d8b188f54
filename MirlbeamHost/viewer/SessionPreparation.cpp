// Before a tab's picture starts: what belonged to the previous tab goes, and the size kept for the
// tab's app comes back.

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

void Session::prepare(const std::optional<Text>& bundleID) {
    setLastError(std::nullopt);
    set(m_.windowRect, PictureRect::full(), Property::windowRect);
    video_.reset();
    set(m_.currentBundleID, bundleID, Property::currentBundleID);
    set(m_.hasSidebar, false, Property::hasSidebar);
    stopTyping();
    setMirlSize(m_.fullMirlSize);
    set(m_.isPreparing, true, Property::isPreparing);
    auto stored = s_.defaults.string("fit." + bundleID.value_or(Text()).str());
    setFit(stored ? fitFromRaw(*stored).value_or(Fit::large) : Fit::large);
    set(m_.isPreparing, false, Property::isPreparing);
    sendViewport();
}

}  // namespace mirl
