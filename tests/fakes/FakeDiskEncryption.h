#pragma once
// The disk's encryption for the availability rules: a test says whether a restart needs the password.

#include <atomic>

#include "platform/DiskEncryption.h"

namespace mirl::test {

class FakeDiskEncryption final : public platform::DiskEncryption {
  public:
    explicit FakeDiskEncryption(bool isEncrypted = false) : encrypted(isEncrypted) {}

    bool restartNeedsPassword() override { return encrypted; }

    std::atomic<bool> encrypted;
};

}  // namespace mirl::test
