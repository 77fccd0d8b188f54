#pragma once
// The owner check for the viewer's and the curtain's rules: one password passes, any other fails,
// or every check answers `unavailable`. Safe to call from any thread, as the real one is.
//
// A test may hold every check until it calls `release`, to see what happens while one is under way.

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/OwnerCheck.h"

namespace mirl::test {

class FakeOwnerCheck final : public platform::OwnerCheck {
  public:
    explicit FakeOwnerCheck(std::string password = "owner") : password_(std::move(password)) {}

    Result verify(std::string_view password) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        if (unavailable_) return Result::unavailable;
        return password == password_ ? Result::passed : Result::failed;
    }

    /// As an account that has no password at all.
    void setUnavailable(bool unavailable) {
        std::lock_guard lock(mutex_);
        unavailable_ = unavailable;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    /// Waits until `count` checks have begun.
    void waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ >= count; });
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string password_;
    bool unavailable_ = false;
    bool held_ = false;
    int calls_ = 0;
};

}  // namespace mirl::test
