#pragma once
// One question-and-answer round with the apps on the accessibility bus: the calls that answer one
// request of `Accessibility`, over this thread's own connection to that bus.
//
// Threads: any; the connection is the calling thread's alone (sd-bus connections are not shared), made
// on its first use from the address that the session bus gives, and made anew after it broke; a
// thread that found no bus answers nothing for a second before it looks again. Every call waits at
// most `callTimeout`; after the first call that timed out, the round gives up, and all its further
// calls fail at once, so that an app that hangs costs one timeout, not one per element. That app is
// silent from then on: every later call to it, in any round of the thread, fails at once, until it has
// answered a question that was left with it without anyone waiting. A failed call is an empty answer;
// the reasons are not kept.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform::atspi {

using namespace std::chrono_literals;

/// How long a call waits for an app, for the session bus or for a bus's greeting.
constexpr std::chrono::milliseconds callTimeout = 500ms;

/// An element's states: the bits of the bus's two words, low word first.
using States = std::uint64_t;

class Round {
  public:
    Round();
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    /// Whether there is a connection and no call has timed out yet.
    bool isAlive() const { return bus_ != nullptr && !gaveUp_; }

    /// Whether the app on `busName` let a call time out and has not answered since.
    bool isSilent(const std::string& busName) const;
    /// Whether any app is silent on this thread; nearly always false, and known without a call.
    bool anySilent() const;

    /// Calls `member` of `interface` on `element`, with `types` and the arguments as sd-bus appends
    /// them; the reply, or nothing.
    template <typename... Arguments>
    BusMessage call(const AccessibleElement& element, const char* interface, const char* member,
                    const char* types = nullptr, Arguments... arguments) {
        auto message = newCall(element.bus.c_str(), element.path.c_str(), interface, member);
        if (!message) return nullptr;
        if (types && sd_bus_message_append(message.get(), types, arguments...) < 0) return nullptr;
        return send(message.get());
    }

    /// A property's value, as the Properties interface gives it.
    std::optional<std::string> stringProperty(const AccessibleElement& element, const char* interface,
                                              const char* name);
    std::optional<std::int32_t> intProperty(const AccessibleElement& element, const char* interface,
                                            const char* name);
    std::optional<double> doubleProperty(const AccessibleElement& element, const char* interface,
                                         const char* name);

    /// The reply's list of elements, the signature `a(so)`; empty when it holds none.
    static std::vector<AccessibleElement> readElements(sd_bus_message* reply);
    std::vector<AccessibleElement> children(const AccessibleElement& element);
    std::optional<States> states(const AccessibleElement& element);
    std::optional<std::uint32_t> role(const AccessibleElement& element);
    std::vector<std::string> interfaces(const AccessibleElement& element);
    /// The process on the other end of `busName`.
    std::optional<std::int32_t> processOf(const std::string& busName);

  private:
    BusMessage newCall(const char* destination, const char* path, const char* interface, const char* member);
    BusMessage send(sd_bus_message* message);
    BusMessage property(const AccessibleElement& element, const char* interface, const char* name,
                        const char* type);

    sd_bus* bus_ = nullptr;
    bool gaveUp_ = false;
};

}  // namespace mirl::platform::atspi
