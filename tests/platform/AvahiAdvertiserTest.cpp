// The advertisement as another computer's browser sees it, with a real Avahi daemon on a private
// system bus inside the test's own network: published, replaced, renamed on a collision, withdrawn,
// and published late when the bus or the daemon come after the advertiser, or the daemon restarts.

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "platform/linux/avahi/AvahiAdvertiser.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Sandbox;

/// A daemon that just started probes its names for a few seconds; a client without a bus waits for
/// its next retry on top of that.
constexpr auto seenWithin = 20s;

const Advertiser::Service host{
    "Test Host", "_mirlbeam._tcp", 47800, {{"id", "a6eecdc628995def"}, {"v", "1"}}};

struct Seen {
    std::string name;
    int port = 0;
    std::string txt;  ///< As the browser prints it: `"id=a6eecdc628995def" "v=1"`, in any order.
};

/// The browser's escapes undone: `\032` is a space, `\.` a dot.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 3))));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

/// The services of our type that the daemon resolves now.
std::vector<Seen> browse() {
    auto lines = test::output(
        {"avahi-browse", "--resolve", "--parsable", "--terminate", "--no-db-lookup", std::string(host.type)});
    std::vector<Seen> seen;
    std::stringstream text(lines.value_or(""));
    for (std::string line; std::getline(text, line);) {
        // =;interface;protocol;name;type;domain;host;address;port;txt
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; fields.size() < 9 && std::getline(parts, field, ';');)
            fields.push_back(field);
        std::string txt;
        std::getline(parts, txt);
        if (fields.size() == 9 && fields[0] == "=")
            seen.push_back({unescaped(fields[3]), std::stoi(fields[8]), txt});
    }
    return seen;
}

/// Whether a browser sees `name` on `port` with the TXT entry `entry`, within the time allowed.
bool sees(const std::string& name, int port, const std::string& entry) {
    return eventually(
        [&] {
            for (const auto& service : browse()) {
                if (service.name == name && service.port == port &&
                    service.txt.find('"' + entry + '"') != std::string::npos)
                    return true;
            }
            return false;
        },
        seenWithin);
}

bool vanishes(const std::string& name) {
    return eventually(
        [&] {
            for (const auto& service : browse())
                if (service.name == name) return false;
            return true;
        },
        seenWithin);
}

TEST(AvahiAdvertiser, PublishesReplacesRenamesAndWithdraws) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        ASSERT_TRUE(sandbox.startSystemBus());
        ASSERT_TRUE(sandbox.startAvahi());

        AvahiAdvertiser first;
        first.publish(host);
        EXPECT_TRUE(sees("Test Host", 47800, "id=a6eecdc628995def"));
        EXPECT_TRUE(sees("Test Host", 47800, "v=1"));

        auto other = host;
        other.port = 47801;
        other.txt["id"] = "00112233445566ff";
        AvahiAdvertiser second;
        second.publish(other);
        EXPECT_TRUE(sees("Test Host #2", 47801, "id=00112233445566ff")) << "the taken name was not replaced";

        auto moved = host;
        moved.port = 47802;
        moved.txt["id"] = "0123456789abcdef";
        first.publish(moved);
        EXPECT_TRUE(sees("Test Host", 47802, "id=0123456789abcdef"));

        first.withdraw();
        EXPECT_TRUE(vanishes("Test Host"));
        EXPECT_TRUE(sees("Test Host #2", 47801, "id=00112233445566ff")) << "another advertiser's went too";
        first.publish(host);
        EXPECT_TRUE(sees("Test Host", 47800, "id=a6eecdc628995def"))
            << "not published again after a withdrawal";
    });
}

TEST(AvahiAdvertiser, PublishesOnceTheDaemonStartsAndAgainAfterItRestarts) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        ASSERT_TRUE(sandbox.startSystemBus());
        AvahiAdvertiser advertiser;
        advertiser.publish(host);
        ASSERT_TRUE(sandbox.startAvahi());
        EXPECT_TRUE(sees("Test Host", 47800, "id=a6eecdc628995def")) << "not published once the daemon ran";

        sandbox.stopAvahi();
        ASSERT_TRUE(sandbox.startAvahi());
        EXPECT_TRUE(sees("Test Host", 47800, "id=a6eecdc628995def")) << "not published after a restart";
    });
}

TEST(AvahiAdvertiser, PublishesOnceASystemBusAppears) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        AvahiAdvertiser advertiser;
        advertiser.publish(host);
        ASSERT_TRUE(sandbox.startSystemBus());
        ASSERT_TRUE(sandbox.startAvahi());
        EXPECT_TRUE(sees("Test Host", 47800, "id=a6eecdc628995def")) << "not published once a bus appeared";
    });
}

}  // namespace
}  // namespace mirl::platform
