#pragma once
// The colour scheme from the desktop portal's settings ("org.freedesktop.appearance", key
// "color-scheme"), on the session bus. The constructor reads it once, so that the first window
// already has the right look; then a thread of its own follows the portal's change signal. A missing
// portal is looked for again every few seconds, as portals start on demand and may come later.
//
// Threads: as `ColorScheme.h` says. Calls to the portal wait at most a second, the constructor's too.
// The destructor stops and joins the thread.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ColorScheme.h"
#include "platform/linux/WakeSignal.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {

class PortalColorScheme final : public ColorScheme {
  public:
    /// Gives a connection to the bus the portal is on; the session bus by default.
    using BusOpener = std::function<std::expected<Bus, std::string>()>;

    explicit PortalColorScheme(BusOpener openBus = {});
    ~PortalColorScheme() override;
    PortalColorScheme(const PortalColorScheme&) = delete;
    PortalColorScheme& operator=(const PortalColorScheme&) = delete;

    Preference preference() override { return preference_; }
    void setOnChange(std::function<void()> onChange) override;

  private:
    struct Watch;
    std::expected<std::unique_ptr<Watch>, std::string> connect();
    void run(std::expected<std::unique_ptr<Watch>, std::string> first);
    void set(Preference preference);
    static int onSettingChanged(sd_bus_message* message, void* self, sd_bus_error* error);

    BusOpener openBus_;
    std::atomic<Preference> preference_{Preference::none};
    std::mutex callbackLock_;
    std::function<void()> onChange_;
    WakeSignal stop_;
    std::thread thread_;
};

}  // namespace mirl::platform
