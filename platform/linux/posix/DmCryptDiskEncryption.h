#pragma once
// Whether the root or the home file system lies on a dm-crypt device, through any stack of
// device-mapper, LVM and RAID layers: then the disk's password is typed at boot, before anyone can log
// in, so a restart needs someone at the machine.
//
// The file systems' devices come from the mount table of this process (the longest mount point that
// holds `/`, and the one that holds the home folder). A file system on an anonymous device (btrfs and
// other multi-device ones) is followed through its mount source instead. From each device the kernel's
// block-device tree is walked down: to the devices it is built on, and from a partition to its disk.
// A device-mapper device whose identifier begins with "CRYPT-" is dm-crypt.
//
// Threads: any. It reads small files of the two trees given to it; what is missing or unreadable
// counts as not encrypted.

#include <filesystem>

#include "platform/DiskEncryption.h"

namespace mirl::platform {

class DmCryptDiskEncryption final : public DiskEncryption {
  public:
    /// `proc` and `sys` are where the kernel's trees are mounted; `home` the account's home folder
    /// (none: the root file system alone).
    DmCryptDiskEncryption(std::filesystem::path proc, std::filesystem::path sys, std::filesystem::path home);
    /// This machine's trees and `$HOME`, its links followed.
    DmCryptDiskEncryption();

    bool restartNeedsPassword() override;

  private:
    std::filesystem::path proc_;
    std::filesystem::path sys_;
    std::filesystem::path home_;
};

}  // namespace mirl::platform
