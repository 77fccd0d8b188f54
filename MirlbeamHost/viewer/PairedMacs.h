#pragma once
// The hosts this computer has paired with as a viewer, kept in "paired-macs.json" in the
// application's data folder, and the viewer's own device identifier.
//
// Threads: a plain value, owned by the session on the main queue. Every save rewrites the whole file
// synchronously. A file that cannot be read as a list of hosts loads as an empty list and is kept
// aside, beside the new one, at the first save, so that nothing the user had is overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Storage.h"
#include "kit/base/Text.h"
#include "kit/link/PairingSecret.h"
#include "kit/wire/AwayStatus.h"
#include "platform/Defaults.h"

namespace mirl {

struct PairedMac {
    std::string id;  ///< The host's identifier, from its hello and its DNS-SD record.
    Text name;
    PairingSecret secret;
    std::vector<std::string> addresses;  ///< Where this computer reached it, oldest first, no repeats.
    std::optional<AwayStatus> away;      ///< Its last availability report, as it sent it.
    std::optional<ReferenceTime> lastSeen;
    bool operator==(const PairedMac&) const = default;

    /// The addresses to try: those the host last reported, then the stored ones not among them.
    std::vector<std::string> knownAddresses() const;
};

class PairedMacs {
  public:
    static constexpr const char* fileName = "paired-macs.json";
    /// The name a damaged file is kept under; a number follows when that is taken.
    static constexpr const char* damagedName = "paired-macs.damaged.json";

    /// Reads the file in `folder`; empty when it is missing or damaged. Reports nothing.
    static PairedMacs load(std::filesystem::path folder);

    /// Writes the list; false when the folder or file could not be written (the old file then stays).
    bool save();
    /// Replaces any entry with the same id by this one, at the end, and saves.
    bool update(PairedMac mac);
    /// Removes every entry with that id and saves, also when there was none.
    void remove(std::string_view id);

    const PairedMac* mac(const std::optional<std::string>& id) const;
    const PairedMac* macAt(std::string_view address) const;

    const std::vector<PairedMac>& all() const { return all_; }
    std::filesystem::path file() const { return folder_ / fileName; }

  private:
    std::filesystem::path folder_;
    std::vector<PairedMac> all_;
    /// The file on disk is not ours to overwrite until it has been moved aside.
    bool keepAside_ = false;
};

/// The viewer's identifier: the UUID stored under "viewer.deviceID", or a new one stored there.
std::string viewerDeviceID(platform::Defaults& defaults);

}  // namespace mirl
