#pragma once
// The person's settings of the privacy curtain, by their keys in the user defaults: the settings
// window writes them, the curtain and the server obey them.

namespace mirl::privacySettings {

/// The curtain may not be raised.
inline constexpr const char* refuses = "refusesPrivacy";
/// A raised curtain leaves the person's mouse and keys working.
inline constexpr const char* leavesInput = "privacyLeavesInput";

}  // namespace mirl::privacySettings
