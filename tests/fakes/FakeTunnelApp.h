#pragma once
// The tunnel's app for the availability rules: a test installs or removes it.

#include <atomic>

#include "platform/TunnelApp.h"

namespace mirl::test {

class FakeTunnelApp final : public platform::TunnelApp {
  public:
    explicit FakeTunnelApp(bool isInstalled = false) : installed(isInstalled) {}

    bool hasTailscaleApp() override { return installed; }

    std::atomic<bool> installed;
};

}  // namespace mirl::test
