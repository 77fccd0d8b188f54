#pragma once
// The idle lock for the availability rules: a test sets what the desktop would say, and counts reads.

#include <atomic>
#include <mutex>

#include "platform/IdleLocking.h"

namespace mirl::test {

class FakeIdleLocking final : public platform::IdleLocking {
  public:
    explicit FakeIdleLocking(platform::IdleLockSettings settings = {}) : settings_(settings) {}

    platform::IdleLockSettings read() override {
        ++reads;
        std::lock_guard lock(mutex_);
        return settings_;
    }
    void set(platform::IdleLockSettings settings) {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }

    std::atomic<int> reads = 0;

  private:
    std::mutex mutex_;
    platform::IdleLockSettings settings_;
};

}  // namespace mirl::test
