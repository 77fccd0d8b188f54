#include "platform/linux/dbus/DesktopScreenSaver.h"

#include <cstdint>
#include <string>

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds answerTimeout = 1s;
constexpr const char* service = "org.freedesktop.ScreenSaver";
constexpr const char* path = "/org/freedesktop/ScreenSaver";

class Inhibition final : public DisplaySleep::Hold {
  public:
    Inhibition(Bus bus, std::uint32_t cookie) : bus_(std::move(bus)), cookie_(cookie) {}
    ~Inhibition() override {
        BusError error;
        sd_bus_call_method(bus_.get(), service, path, service, "UnInhibit", error.get(), nullptr, "u",
                           cookie_);
    }
    Inhibition(const Inhibition&) = delete;
    Inhibition& operator=(const Inhibition&) = delete;

  private:
    Bus bus_;
    std::uint32_t cookie_;
};

}  // namespace

void DesktopScreenSaver::declareActivity() {
    auto bus = openSessionBus(answerTimeout);
    if (!bus) return;
    BusError error;
    sd_bus_call_method(bus->get(), service, path, service, "SimulateUserActivity", error.get(), nullptr, "");
}

std::unique_ptr<DisplaySleep::Hold> DesktopScreenSaver::keepAwake(std::string_view reason) {
    auto bus = openSessionBus(answerTimeout);
    std::string problem;
    if (bus) {
        BusError error;
        sd_bus_message* answer = nullptr;
        int r = sd_bus_call_method(bus->get(), service, path, service, "Inhibit", error.get(), &answer, "ss",
                                   "Mirlbeam", validUtf8(reason).c_str());
        BusMessage reply(answer);
        std::uint32_t cookie = 0;
        if (r >= 0 && sd_bus_message_read(reply.get(), "u", &cookie) >= 0)
            return std::make_unique<Inhibition>(std::move(*bus), cookie);
        problem = r < 0 ? error.text(r) : "its answer was not a cookie";
    } else {
        problem = bus.error();
    }
    if (!reportedMissing_)
        log("display").info("the desktop cannot be asked to keep the display on: {}", problem);
    reportedMissing_ = true;
    return nullptr;
}

}  // namespace mirl::platform
