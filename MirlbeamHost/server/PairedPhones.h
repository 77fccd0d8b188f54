#pragma once
// The devices this host has paired with, and its own stable identifier, in one small JSON file.
//
// Threads: not safe by itself. The server's instance lives on the server queue; a reader made at
// launch only reads. The two do not see each other's later changes.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/base/Storage.h"
#include "kit/base/Text.h"
#include "kit/link/PairingSecret.h"

namespace mirl {

struct PairedPhone {
    Text name;      ///< As the device's last hello gave it.
    Text deviceID;  ///< As sent in the hello that paired it; the key of the record.
    PairingSecret secret;
    ReferenceTime pairedAt;
    ReferenceTime lastConnected;
    bool operator==(const PairedPhone&) const = default;
};

class PairedPhones {
  public:
    struct Contents {
        std::string hostID;
        std::vector<PairedPhone> phones;  ///< In the order they were added.
    };
    static constexpr const char* fileName = "paired-phones.json";

    /// Loads the file in `folder`, or creates folder (0700) and file with a new host identifier. Fails
    /// with a sentence when the folder cannot be made or the file cannot be written, read or
    /// understood; a damaged file is left exactly as it is.
    static std::expected<PairedPhones, std::string> open(const std::filesystem::path& folder);

    /// Replaces any record with the same device identifier and appends this one. When the file
    /// cannot be written, nothing changes, in memory or on disk, and the sentence says why.
    std::expected<void, std::string> add(PairedPhone phone);
    /// Removes every record with that identifier and writes the file, also when there was none. When
    /// the file cannot be written, the records are gone from memory all the same (until the next
    /// start reads the file again) and the sentence says why.
    std::expected<void, std::string> remove(const std::string& deviceID);
    /// Notes that the device was admitted under `name`. Nothing when the identifier is not stored; a
    /// failed write is ignored, the change staying in memory.
    void markConnected(const std::string& deviceID, const Text& name);

    const Contents& contents() const { return contents_; }
    const std::string& hostID() const { return contents_.hostID; }
    const std::vector<PairedPhone>& phones() const { return contents_.phones; }
    bool contains(const std::string& deviceID) const;
    const std::filesystem::path& file() const { return file_; }

  private:
    PairedPhones(std::filesystem::path file, Contents contents);
    /// Writes `contents` through a temporary file that is flushed, then renamed over the old one.
    std::expected<void, std::string> save(const Contents& contents) const;

    std::filesystem::path file_;
    Contents contents_;
};

}  // namespace mirl
