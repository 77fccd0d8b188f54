#include "MirlbeamHost/viewer/MirlTab.h"

namespace mirl {

json::Value MirlTab::Saved::toJson() const {
    json::Value out = {{"appName", appName.str()}, {"title", title.str()}, {"isActive", isActive}};
    if (bundleID) out["bundleID"] = bundleID->str();
    if (windowID) out["windowID"] = *windowID;
    if (terminalID) out["terminalID"] = *terminalID;
    return out;
}

MirlTab::Saved MirlTab::Saved::fromJson(const json::Value& value) {
    json::ObjectReader r(value, "a saved tab");
    return {r.required<Text>("appName"),
            r.optional<Text>("bundleID"),
            r.required<Text>("title"),
            r.optional<std::uint32_t>("windowID"),
            r.optional<std::uint32_t>("terminalID"),
            r.required<bool>("isActive")};
}

}  // namespace mirl
