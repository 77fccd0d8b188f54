// This computer's name: the host-name service's pretty name on a private system bus, the machine-info
// file as the shell reads it, and the host name of the sandbox when neither gives one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/ComputerName.h"
#include "platform/linux/dbus/ComputerName.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::Sandbox;

/// The service's timeout, and the bus's greeting before it.
constexpr auto quickEnough = 3s;

TEST(ComputerName, ReadsMachineInfoAsTheShellWould) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=Laptop\n", "Laptop"},
        {"PRETTY_HOSTNAME=\"Quen's Laptop\"\n", "Quen's Laptop"},
        {"PRETTY_HOSTNAME='Say \"hi\"'\n", "Say \"hi\""},
        {"PRETTY_HOSTNAME=\"a \\\"b\\\" \\$c \\n\"", "a \"b\" $c \\n"},
        {"PRETTY_HOSTNAME=Two\\ words  \n", "Two words"},
        {"  PRETTY_HOSTNAME = Spaced  \r\n", "Spaced"},
        {"ICON_NAME=computer\nPRETTY_HOSTNAME=Second\nCHASSIS=laptop", "Second"},
        {"PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Last\n", "Last"},
        {"# PRETTY_HOSTNAME=Comment\n", std::nullopt},
        {"PRETTY_HOSTNAME=\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
        {"PRETTY_HOSTNAMES=Other\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(prettyHostnameIn(c.text), c.name) << c.text;
}

/// The pretty name in this machine's own machine-info file, which the sandbox shares.
std::optional<std::string> machineInfoName() {
    std::ifstream file("/etc/machine-info");
    std::stringstream text;
    text << file.rdbuf();
    return prettyHostnameIn(text.str());
}

/// What the name is when the service gives none.
std::string fallbackName() {
    return machineInfoName().value_or(test::sandboxHostName);
}

/// A host-name service that answers `PrettyHostname` with `name`, or, given nothing, never answers.
test::FakeBusService hostnameService(std::optional<std::string> name) {
    return test::FakeBusService(
        "org.freedesktop.hostname1", "/org/freedesktop/hostname1", [name](sd_bus_message* call) {
            if (!sd_bus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get")) return 0;
            const char *interface = nullptr, *property = nullptr;
            if (sd_bus_message_read(call, "ss", &interface, &property) < 0) return -EINVAL;
            if (std::string_view(property) != "PrettyHostname") return 0;
            return name ? sd_bus_reply_method_return(call, "v", "s", name->c_str()) : 1;
        });
}

TEST(ComputerName, TakesTheServicesPrettyNameElseFallsBackQuickly) {
    test::inSandbox([](Sandbox& sandbox) {
        auto fallback = fallbackName();
        EXPECT_EQ(computerName(), fallback) << "with no system bus";
        ASSERT_TRUE(sandbox.startSystemBus());
        EXPECT_EQ(computerName(), fallback) << "with no host-name service";

        struct Case {
            std::optional<std::string> served;
            std::string expected;
        };
        const Case cases[] = {
            {"Quen’s Laptop", "Quen’s Laptop"},
            {"", fallback},
            {std::nullopt, fallback},  // A service that hangs.
        };
        for (const auto& c : cases) {
            auto service = hostnameService(c.served);
            ASSERT_TRUE(service.isReady());
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(computerName(), c.expected) << "served " << c.served.value_or("nothing");
            EXPECT_LT(std::chrono::steady_clock::now() - start, quickEnough);
        }
    });
}

TEST(ComputerName, IsNothingWhenTheSystemGivesNoName) {
    if (machineInfoName()) GTEST_SKIP() << "this machine's machine-info names it";
    test::inSandbox([](Sandbox&) {
        ASSERT_EQ(::sethostname("", 0), 0);
        EXPECT_EQ(computerName(), std::nullopt);
    });
}

}  // namespace
}  // namespace mirl::platform
