#pragma once
// Whether the disk is encrypted so that this computer, once restarted, waits at its own keyboard for
// the disk's password before anything of the account, this program included, can start.
//
// Threads: any. It reads a few small files of the kernel's and never fails: what cannot be read
// counts as not encrypted.

namespace mirl::platform {

class DiskEncryption {
  public:
    virtual ~DiskEncryption() = default;
    /// True when the root or the home file system lies on an encrypted device.
    virtual bool restartNeedsPassword() = 0;
};

}  // namespace mirl::platform
