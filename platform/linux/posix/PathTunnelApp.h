#pragma once
// Whether the tunnel's app is installed: an executable `tailscale` on the search path or in one of the
// folders that packages install it to.
//
// Threads: any. It looks at a few files; nothing else.

#include <string>

#include "platform/TunnelApp.h"

namespace mirl::platform {

/// Whether a folder of `searchPath` (a PATH-style list) holds the app.
bool hasTailscaleApp(const std::string& searchPath);

class PathTunnelApp final : public TunnelApp {
  public:
    /// PATH as it is at each call, then /usr/bin, /usr/sbin and /usr/local/bin.
    bool hasTailscaleApp() override;
};

}  // namespace mirl::platform
