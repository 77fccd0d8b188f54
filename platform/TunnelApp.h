#pragma once
// Whether the app of the private network that devices reach this computer through is installed.
//
// Threads: any. It looks at a few folders and never fails.

namespace mirl::platform {

class TunnelApp {
  public:
    virtual ~TunnelApp() = default;
    virtual bool hasTailscaleApp() = 0;
};

}  // namespace mirl::platform
