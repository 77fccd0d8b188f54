// Two real programs on two test hosts, each with a desktop and a network of its own joined by a link:
// each advertises on its own network and is seen from the other's, and a cut link takes a host out of
// the other's sight until it is restored. Each desktop's person reads its program's windows through
// its own accessibility bus.

#include <gtest/gtest.h>

#include <thread>

#include "tests/desktop/Controls.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/SecondHost.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/ViewerHosts.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

constexpr auto browsePatience = std::chrono::seconds(20);

/// The host identifier the program keeps in its store, once it has written it.
std::string hostIdOf(TestDesktop& desktop) {
    for (int i = 0; i < 100; ++i) {
        std::string text = test::readFile(supportFolderOf(desktop) / "paired-phones.json");
        if (auto at = text.find("\"hostID\":\""); at != std::string::npos) return text.substr(at + 10, 36);
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

/// `avahi-browse` on the desktop's own computer, until it lists all of `expected` or time runs out.
std::string browse(TestDesktop& desktop, const std::vector<std::string>& expected,
                   std::chrono::seconds patience = browsePatience) {
    return browseUntil(
        [&](const std::string& command) { return desktop.capture({"sh", "-c", command}).output; },
        "_mirlbeam._tcp", expected, patience);
}

TEST(TwoHosts, EachProgramIsSeenFromTheOthersNetworkUntilTheLinkIsCut) {
    ViewerHosts hosts(Look::dark);
    auto &here = hosts.host, &there = hosts.viewer;
    auto& other = hosts.other;
    Process& hereProgram = hosts.startHost();
    // Both as hosts: each has a pairing window.
    Process& thereProgram = there.launchProgram({}, accessibleEnvironment());
    auto hereId = hostIdOf(here), thereId = hostIdOf(there);
    ASSERT_EQ(hereId.size(), 36u) << hereProgram.output();
    ASSERT_EQ(thereId.size(), 36u) << thereProgram.output();
    ASSERT_NE(hereId, thereId);

    // Each listens on port 47800 of its own network and is seen from the other's, by its own name.
    struct Sighting {
        TestDesktop& from;
        std::string id, address, hostName;
        Process& program;
    };
    for (const auto& [from, id, address, hostName, program] :
         {Sighting{here, thereId, SecondHost::thereAddress, other.hostName(), thereProgram},
          Sighting{there, hereId, SecondHost::hereAddress, "", hereProgram}}) {
        auto seen = browse(from, {"\"id=" + id + "\"", ";" + address + ";"});
        EXPECT_NE(seen.find("\"id=" + id + "\""), std::string::npos) << seen << program.output();
        EXPECT_NE(seen.find(";" + address + ";47800;"), std::string::npos) << seen;
        EXPECT_TRUE(hostName.empty() || seen.find(";" + hostName + ".local;") != std::string::npos) << seen;
    }

    // The other desktop's person sees the other program's windows, read through that desktop's
    // accessibility bus while this one's is there too.
    auto pairing = there.waitForWindow("Pair an iPhone or iPad", 10s);
    ASSERT_TRUE(pairing) << thereProgram.output();
    Controls controls(there, thereProgram.pid());
    auto code = controls.frame("Pairing QR code");
    ASSERT_TRUE(code) << controls.dump();
    EXPECT_GE(code->x, pairing->x);
    EXPECT_LE(code->maxX(), pairing->x + pairing->width);
    hosts.shot("second-host-pairing");
    EXPECT_TRUE(hosts.pairingCode()) << "the host's code is read from its screen";

    // A cut link takes the other host out of sight; restored, it is back.
    other.cut();
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = here.capture({"avahi-browse", "-pt", "_mirlbeam._tcp"}).output.find(";" + other.hostName()) ==
               std::string::npos;
        if (!gone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(gone) << "the cut host is no longer listed";
    other.restore();
    auto back = browse(here, {"\"id=" + thereId + "\""});
    EXPECT_NE(back.find("\"id=" + thereId + "\""), std::string::npos) << back;
    EXPECT_TRUE(hereProgram.running() && thereProgram.running());
}

}  // namespace
}  // namespace mirl::desktop
