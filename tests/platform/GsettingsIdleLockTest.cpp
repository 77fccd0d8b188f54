// The desktops' idle locks in GSettings, on schemas of the test's own with the desktops' ids, keys
// and types, compiled into a temporary folder and read through the memory back end: each desktop's
// units, its switches, the desktop picked from XDG_CURRENT_DESKTOP, and schemas that are not
// installed. Each test runs in a child of its own, where GSettings has not yet found its schemas.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/gio/GsettingsIdleLock.h"
#include "tests/fakes/TempFolder.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

struct Key {
    const char* name;
    const char* type;
    const char* byDefault;
};
struct Schema {
    const char* id;
    std::vector<Key> keys;
};

/// The desktops' schemas, less Cinnamon's power manager, which is not installed here.
const std::vector<Schema> schemas{
    {"org.gnome.desktop.screensaver", {{"lock-enabled", "b", "true"}, {"lock-delay", "u", "0"}}},
    {"org.gnome.desktop.session", {{"idle-delay", "u", "300"}}},
    {"org.cinnamon.desktop.screensaver", {{"lock-enabled", "b", "true"}, {"lock-delay", "u", "0"}}},
    {"org.cinnamon.desktop.session", {{"idle-delay", "u", "600"}}},
    {"org.mate.screensaver",
     {{"lock-enabled", "b", "true"}, {"lock-delay", "i", "0"}, {"idle-activation-enabled", "b", "true"}}},
    {"org.mate.session", {{"idle-delay", "i", "5"}}},
    {"org.mate.power-manager", {{"sleep-display-ac", "i", "1800"}}},
};

void install(const test::TempFolder& folder) {
    for (const auto& schema : schemas) {
        std::string path = "/";
        for (const char* c = schema.id; *c; ++c) path += *c == '.' ? '/' : *c;
        std::ofstream file(folder / (std::string(schema.id) + ".gschema.xml"));
        file << "<schemalist><schema id=\"" << schema.id << "\" path=\"" << path << "/\">";
        for (const auto& key : schema.keys)
            file << "<key name=\"" << key.name << "\" type=\"" << key.type << "\"><default>" << key.byDefault
                 << "</default></key>";
        file << "</schema></schemalist>\n";
    }
    ASSERT_TRUE(test::output({"glib-compile-schemas", folder.path().string()}));
}

/// Sets a key of the test's schemas, as the desktop's settings would.
void set(const char* schema, const char* key, GVariant* value) {
    GSettings* settings = g_settings_new(schema);
    ASSERT_TRUE(g_settings_set_value(settings, key, value)) << schema << " " << key;
    g_object_unref(settings);
}

/// Runs `body` in a child whose GSettings reads the test's schemas from memory.
void withSchemas(const std::function<void()>& body) {
    test::inSandbox([&](test::Sandbox&) {
        test::TempFolder folder;
        install(folder);
        ::setenv("GSETTINGS_SCHEMA_DIR", folder.path().c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        body();
    });
}

TEST(GsettingsIdleLock, ReadsEachDesktopInItsOwnUnits) {
    withSchemas([] {
        set("org.gnome.desktop.screensaver", "lock-delay", g_variant_new_uint32(30));
        EXPECT_EQ(GsettingsIdleLock("ubuntu:GNOME").read(), (DesktopIdleLock{300, std::nullopt, 30}))
            << "GNOME counts in seconds and leaves the display to the X server";

        GsettingsIdleLock mate("MATE");
        set("org.mate.screensaver", "lock-delay", g_variant_new_int32(2));
        EXPECT_EQ(mate.read(), (DesktopIdleLock{300, 30, 120}))
            << "MATE counts its session and lock in minutes";
        set("org.mate.power-manager", "sleep-display-ac", g_variant_new_int32(61));
        set("org.mate.session", "idle-delay", g_variant_new_int32(-1));
        EXPECT_EQ(mate.read(), (DesktopIdleLock{0, 2, 120}))
            << "read afresh; display sleep rounded up to whole minutes, a negative time read as never";

        EXPECT_EQ(GsettingsIdleLock("X-Cinnamon").read(), (DesktopIdleLock{600, std::nullopt, 0}))
            << "a power manager whose schema is not installed leaves the display to the X server";
    });
}

TEST(GsettingsIdleLock, FollowsTheLockAndScreenSaverSwitches) {
    withSchemas([] {
        GsettingsIdleLock gnome("GNOME");
        EXPECT_EQ(gnome.read().lockDelay, 0);
        set("org.gnome.desktop.screensaver", "lock-enabled", g_variant_new_boolean(FALSE));
        EXPECT_EQ(gnome.read(), (DesktopIdleLock{300, std::nullopt, std::nullopt}));
        set("org.mate.screensaver", "idle-activation-enabled", g_variant_new_boolean(FALSE));
        EXPECT_EQ(GsettingsIdleLock("MATE").read(), (DesktopIdleLock{0, 30, 0}))
            << "a screen saver that never starts by itself";
    });
}

TEST(GsettingsIdleLock, PicksTheFirstKnownDesktopAndNothingForOthers) {
    withSchemas([] {
        set("org.cinnamon.desktop.session", "idle-delay", g_variant_new_uint32(900));
        EXPECT_EQ(GsettingsIdleLock("Budgie:x-cinnamon:GNOME").read().screenSaverSeconds, 900);
        EXPECT_EQ(GsettingsIdleLock("GNOME:X-Cinnamon").read().screenSaverSeconds, 300);
        for (const char* other : {"", "XFCE", "KDE", "::", "GNOMEISH"})
            EXPECT_EQ(GsettingsIdleLock(other).read(), DesktopIdleLock{}) << other;
    });
}

}  // namespace
}  // namespace mirl::platform
