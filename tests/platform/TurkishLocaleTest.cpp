// What the desktop's services read in ASCII (X class names, key bindings) under a Turkish locale,
// where the C library's case mapping leaves "i" and "I" alone.

#include <gtest/gtest.h>

#include "kit/wire/Input.h"
#include "platform/linux/atspi/AtspiRoles.h"
#include "platform/linux/x11/WindowOwners.h"
#include "tests/fakes/FakeAppDirectory.h"
#include "tests/fakes/TurkishLocale.h"

namespace mirl::platform {
namespace atspi {
void PrintTo(const Shortcut& shortcut, std::ostream* out) {
    *out << '"' << shortcut.key << "\" modifiers " << int(shortcut.modifiers);
}
}  // namespace atspi

namespace {

TEST(TurkishLocale, WindowClassesAndKeyBindingsKeepTheirCase) {
    test::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active()) << "the Turkish locale could not be set or compiled";

    // A window whose class is the entry's id but capitalised, as X programs name themselves.
    test::FakeAppDirectory apps;
    apps.entries = {DesktopApp{"inkview", "Inkview"}};
    x11::OwnerLookup owners(apps);
    x11::ClientFacts window;
    window.wmClass = "Inkview";
    window.instance = "INKVIEW";
    EXPECT_EQ(owners.appOf(window).appID, "inkview");

    auto command = KeyModifiers::command.raw(), shift = KeyModifiers::shift.raw();
    struct Case {
        const char* binding;
        atspi::Shortcut shortcut;
    };
    for (const auto& [binding, shortcut] : {
             Case{"<Control>i", {"I", command}},
             Case{"CTRL+SHIFT+I", {"I", std::uint8_t(command | shift)}},
             Case{"<SHIFT><PRIMARY>i", {"I", std::uint8_t(command | shift)}},
         })
        EXPECT_EQ(atspi::shortcutOf(binding), shortcut) << binding;
}

}  // namespace
}  // namespace mirl::platform
