#include "platform/linux/dbus/PortalColorScheme.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "kit/base/Log.h"
#include "platform/linux/Posix.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// A portal answers at once, or starts on demand within this.
constexpr std::chrono::milliseconds answerTimeout = 1s;
/// How long the watcher waits before it looks for a missing portal again.
constexpr std::chrono::milliseconds lookAgainAfter = 5s;
constexpr std::chrono::milliseconds longestPoll = 1s;

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";
/// The portal's values: 0 says nothing, 1 prefers dark, 2 prefers light.
constexpr std::uint32_t prefersDark = 1, prefersLight = 2;
/// Older portals wrap the value in one variant more.
constexpr int variantDepth = 2;

using Preference = ColorScheme::Preference;

/// The scheme in the variant at the message's read position; `none` for any other content.
Preference fromVariant(sd_bus_message* message, int depth = variantDepth) {
    char type = 0;
    const char* contents = nullptr;
    if (depth == 0 || sd_bus_message_peek_type(message, &type, &contents) <= 0 || type != 'v' || !contents)
        return Preference::none;
    if (sd_bus_message_enter_container(message, 'v', contents) <= 0) return Preference::none;
    if (std::string_view(contents) == "v") return fromVariant(message, depth - 1);
    std::uint32_t value = 0;
    if (std::string_view(contents) != "u" || sd_bus_message_read(message, "u", &value) <= 0)
        return Preference::none;
    if (value == prefersDark) return Preference::dark;
    if (value == prefersLight) return Preference::light;
    return Preference::none;
}

/// The portal's current scheme; why not, when there is no portal or it does not answer.
std::expected<Preference, std::string> readScheme(sd_bus* bus) {
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus, portalName, portalPath, settingsInterface, "Read", error.get(), &answer,
                               "ss", appearanceNamespace, colorSchemeKey);
    BusMessage owned(answer);
    if (r < 0) {
        // A portal without the setting answers with an error of its own: it has nothing to say.
        if (sd_bus_error_has_name(error.get(), "org.freedesktop.portal.Error.NotFound"))
            return Preference::none;
        return std::unexpected(error.text(r));
    }
    return fromVariant(answer);
}

}  // namespace

/// A connection that follows the portal's changes, and what the portal said at first.
struct PortalColorScheme::Watch {
    Bus bus;
    sd_bus_slot* slot = nullptr;
    Preference first = Preference::none;
    ~Watch() { sd_bus_slot_unref(slot); }
};

PortalColorScheme::PortalColorScheme(BusOpener openBus)
    : openBus_(openBus ? std::move(openBus) : [] { return openSessionBus(answerTimeout); }) {
    // The first answer is waited for here, so that no window is ever drawn in the wrong look first.
    auto watch = connect();
    if (watch) preference_ = (*watch)->first;
    thread_ = std::thread([this, watch = std::move(watch)]() mutable { run(std::move(watch)); });
}

PortalColorScheme::~PortalColorScheme() {
    if (!stop_.raise()) log("look").error("could not stop the colour scheme's watcher");
    thread_.join();
}

void PortalColorScheme::setOnChange(std::function<void()> onChange) {
    std::lock_guard hold(callbackLock_);
    onChange_ = std::move(onChange);
}

void PortalColorScheme::set(Preference preference) {
    if (preference_.exchange(preference) == preference) return;
    std::lock_guard hold(callbackLock_);
    if (onChange_) onChange_();
}

int PortalColorScheme::onSettingChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &space, &key) <= 0 || !space || !key) return 0;
    if (std::string_view(space) == appearanceNamespace && std::string_view(key) == colorSchemeKey)
        static_cast<PortalColorScheme*>(self)->set(fromVariant(message));
    return 0;
}

std::expected<std::unique_ptr<PortalColorScheme::Watch>, std::string> PortalColorScheme::connect() {
    auto bus = openBus_();
    if (!bus) return std::unexpected(bus.error());
    auto watch = std::make_unique<Watch>();
    watch->bus = std::move(*bus);
    // The match goes in before the read, so that no change falls between the two.
    int r = sd_bus_match_signal(watch->bus.get(), &watch->slot, portalName, portalPath, settingsInterface,
                                "SettingChanged", onSettingChanged, this);
    if (r < 0) return std::unexpected(describeError(-r));
    auto scheme = readScheme(watch->bus.get());
    if (!scheme) return std::unexpected(scheme.error());
    watch->first = *scheme;
    return watch;
}

void PortalColorScheme::run(std::expected<std::unique_ptr<Watch>, std::string> first) {
    followUntilStopped(
        stop_, lookAgainAfter,
        // The constructor's try is the first; the later ones connect here.
        [&, tried = false]() mutable -> std::expected<BusEnded, std::string> {
            auto watch = std::exchange(tried, true) ? connect() : std::move(first);
            if (!watch) return std::unexpected(watch.error());
            set((*watch)->first);
            return processUntilStopped((*watch)->bus.get(), stop_.fd(), [] { return true; }, longestPoll);
        },
        [](const std::string& why) {
            log("look").info("no colour scheme from the desktop portal: {}", why);
        });
}

}  // namespace mirl::platform
