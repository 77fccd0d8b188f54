#include "platform/linux/gio/GsettingsIdleLock.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <string>

namespace mirl::platform {
namespace {

constexpr int secondsPerMinute = 60;

/// How a desktop keeps one number: its schema, key and the seconds in one of its units.
struct Setting {
    const char* schema = nullptr;
    const char* key = nullptr;
    int secondsPerUnit = 1;
};

struct DesktopSchemas {
    /// Its names in XDG_CURRENT_DESKTOP.
    std::array<std::string_view, 2> names;
    /// The screen saver's lock switch (same schema as its delay).
    Setting lockEnabled{};
    Setting lockDelay{};
    /// The idle time after which the screen saver starts.
    Setting idleDelay{};
    /// Whether the screen saver starts when idle at all; none where it always does.
    Setting idleActivation{};
    /// The display's sleep on mains power; none where the desktop leaves it to the X server.
    Setting displaySleep{};
};

constexpr std::array desktops{
    DesktopSchemas{
        .names = {"GNOME", "Unity"},
        .lockEnabled = {"org.gnome.desktop.screensaver", "lock-enabled"},
        .lockDelay = {"org.gnome.desktop.screensaver", "lock-delay"},
        .idleDelay = {"org.gnome.desktop.session", "idle-delay"},
    },
    DesktopSchemas{
        .names = {"X-Cinnamon", "Cinnamon"},
        .lockEnabled = {"org.cinnamon.desktop.screensaver", "lock-enabled"},
        .lockDelay = {"org.cinnamon.desktop.screensaver", "lock-delay"},
        .idleDelay = {"org.cinnamon.desktop.session", "idle-delay"},
        .displaySleep = {"org.cinnamon.settings-daemon.plugins.power", "sleep-display-ac"},
    },
    DesktopSchemas{
        .names = {"MATE"},
        .lockEnabled = {"org.mate.screensaver", "lock-enabled"},
        .lockDelay = {"org.mate.screensaver", "lock-delay", secondsPerMinute},
        .idleDelay = {"org.mate.session", "idle-delay", secondsPerMinute},
        .idleActivation = {"org.mate.screensaver", "idle-activation-enabled"},
        .displaySleep = {"org.mate.power-manager", "sleep-display-ac"},
    },
};

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

const DesktopSchemas* findDesktop(std::string_view currentDesktop) {
    for (auto name : currentDesktop | std::views::split(':')) {
        std::string_view part(name.begin(), name.end());
        if (part.empty()) continue;
        for (const auto& desktop : desktops)
            for (auto known : desktop.names)
                if (sameDesktopName(part, known)) return &desktop;
    }
    return nullptr;
}

/// In seconds; negative values read as 0 (never), and values too large for an int as the largest.
std::optional<int> asSeconds(GVariant* value, int secondsPerUnit) {
    if (!value) return std::nullopt;
    std::int64_t units = 0;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        units = g_variant_get_uint32(value);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        units = g_variant_get_int32(value);
    else
        return std::nullopt;
    std::int64_t seconds = std::max<std::int64_t>(units, 0) * secondsPerUnit;
    return int(std::min<std::int64_t>(seconds, std::numeric_limits<int>::max()));
}

std::optional<bool> asSwitch(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(value) != 0;
}

}  // namespace

/// The desktop's settings objects, each made the first time its schema is found and kept: reading one
/// again costs no new watch of the settings' database.
struct GsettingsIdleLock::Schemas {
    struct Open {
        std::unique_ptr<GSettingsSchema, SchemaUnref> schema;
        std::unique_ptr<GSettings, ObjectUnref> settings;
    };
    const DesktopSchemas* desktop = nullptr;
    std::map<std::string, Open, std::less<>> open;

    /// The key's value, when its schema is installed and has it.
    std::unique_ptr<GVariant, VariantUnref> valueOf(const Setting& setting) {
        if (!setting.schema) return nullptr;
        auto found = open.find(std::string_view(setting.schema));
        if (found == open.end()) {
            auto* source = g_settings_schema_source_get_default();
            if (!source) return nullptr;
            std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
                g_settings_schema_source_lookup(source, setting.schema, TRUE));
            if (!schema) return nullptr;
            std::unique_ptr<GSettings, ObjectUnref> settings(
                g_settings_new_full(schema.get(), nullptr, nullptr));
            found = open.emplace(setting.schema, Open{std::move(schema), std::move(settings)}).first;
        }
        if (!g_settings_schema_has_key(found->second.schema.get(), setting.key)) return nullptr;
        return std::unique_ptr<GVariant, VariantUnref>(
            g_settings_get_value(found->second.settings.get(), setting.key));
    }
    std::optional<int> seconds(const Setting& setting) {
        return asSeconds(valueOf(setting).get(), setting.secondsPerUnit);
    }
    std::optional<bool> isOn(const Setting& setting) { return asSwitch(valueOf(setting).get()); }
};

GsettingsIdleLock::GsettingsIdleLock(std::string_view currentDesktop)
    : schemas_(std::make_unique<Schemas>()) {
    schemas_->desktop = findDesktop(currentDesktop);
}

GsettingsIdleLock::~GsettingsIdleLock() = default;

DesktopIdleLock GsettingsIdleLock::read() {
    const auto* desktop = schemas_->desktop;
    if (!desktop) return {};
    auto& schemas = *schemas_;
    DesktopIdleLock lock;
    lock.screenSaverSeconds = schemas.seconds(desktop->idleDelay);
    if (lock.screenSaverSeconds && schemas.isOn(desktop->idleActivation) == false)
        lock.screenSaverSeconds = 0;
    if (auto sleep = schemas.seconds(desktop->displaySleep))
        lock.displayOffMinutes = int((std::int64_t(*sleep) + secondsPerMinute - 1) / secondsPerMinute);
    if (schemas.isOn(desktop->lockEnabled) == true)
        lock.lockDelay = schemas.seconds(desktop->lockDelay).value_or(0);
    return lock;
}

}  // namespace mirl::platform
