// The store of paired hosts, the icon cache, and the values the viewer reads from outside.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MirlbeamHost/viewer/Endpoint.h"
#include "MirlbeamHost/viewer/Icon.h"
#include "MirlbeamHost/viewer/IconCache.h"
#include "MirlbeamHost/viewer/PairedMacs.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"
#include "tests/viewer/Png.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// The secret is sixteen copies of the id's length, so "a" and "b" share one while "bare" gets
// sixteen bytes of 4; tests that compare whole hosts still tell them apart by id and name.
PairedMac mac(const std::string& id, std::vector<std::string> addresses = {}) {
    return {
        id, Text("Host " + id), PairingSecret(Bytes(16, std::uint8_t(id.size()))), std::move(addresses), {},
        {}};
}

mode_t modeOf(const fs::path& path) {
    // Zeroed first, so a path that cannot be examined gives mode 0, which matches neither mode the
    // tests expect.
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class PairedMacsTest : public ::testing::Test {
  protected:
    test::TempFolder temp;
    // Only a name, two levels below the temporary folder; the first write of a test has to make
    // it.
    fs::path folder = temp / "data" / "Mirlbeam";
};

TEST_F(PairedMacsTest, AnUpdatedHostMovesToTheEndAndTheFileIsPrivateFromTheStart) {
    auto macs = PairedMacs::load(folder);
    EXPECT_TRUE(macs.all().empty());
    ASSERT_TRUE(macs.update(mac("a")));
    ASSERT_TRUE(macs.update(mac("b")));
    // The id stays the same, so update replaces the entry instead of adding one, and the order a,
    // b becomes b, a.
    auto changed = mac("a");
    changed.name = "Renamed";
    ASSERT_TRUE(macs.update(changed));

    // A second load reads the disk, so what follows holds for the file and not just for the store
    // in memory.
    auto again = PairedMacs::load(folder);
    ASSERT_EQ(again.all().size(), 2U);
    EXPECT_EQ(again.all()[0].id, "b");
    EXPECT_EQ(again.all()[1], changed);
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(macs.file()), 0600U);
}

TEST_F(PairedMacsTest, OptionalKeysStayOutAndComeBack) {
    auto macs = PairedMacs::load(folder);
    auto full = mac("full", {"10.0.0.2"});
    full.away = AwayStatus{{"100.64.0.9"}, {{"filevault", "Locked", "Type it", true}}, true};
    // A quarter second has an exact binary form, so the time can be compared with == after its
    // trip through the file.
    full.lastSeen = ReferenceTime{800'000'000.25};
    ASSERT_TRUE(macs.update(mac("bare")));
    ASSERT_TRUE(macs.update(full));

    // The raw JSON is examined because a loaded host could not show whether an absent value was
    // left out or written as null.
    auto text = test::readFile(macs.file());
    auto value = json::Value::parse(text);
    EXPECT_FALSE(value[0].contains("away"));
    EXPECT_FALSE(value[0].contains("lastSeen"));
    // The id "bare" has four letters, so mac() gave it sixteen bytes of 4, which the file holds as
    // Base64.
    EXPECT_EQ(value[0]["secret"]["bytes"], "BAQEBAQEBAQEBAQEBAQEBA==");
    auto again = PairedMacs::load(folder);
    EXPECT_EQ(again.all()[0], mac("bare"));
    EXPECT_EQ(again.all()[1], full);
}

TEST_F(PairedMacsTest, RemovingWritesTheFileEvenWhenNothingWentAndFindsByAddress) {
    auto macs = PairedMacs::load(folder);
    // No file exists yet and no host has this id, yet the call must still write one.
    macs.remove("nobody");
    EXPECT_TRUE(fs::exists(macs.file()));
    ASSERT_TRUE(macs.update(mac("a", {"10.0.0.1", "10.0.0.2"})));
    // Each address of a host finds it, not just the first.
    EXPECT_EQ(macs.macAt("10.0.0.2")->id, "a");
    // The start of an address is not a match; the whole text has to be equal.
    EXPECT_EQ(macs.macAt("10.0.0"), nullptr);
    EXPECT_EQ(macs.mac(std::nullopt), nullptr);
    macs.remove("a");
    EXPECT_TRUE(PairedMacs::load(folder).all().empty());
}

TEST_F(PairedMacsTest, ADamagedFileLoadsEmptyAndIsKeptBesideTheNewOne) {
    // In turn: no JSON at all, an object where a list belongs, a host without its addresses, and a
    // host whose lastSeen is not a number. One such flaw in the only entry leaves the store empty.
    const char* damaged[] = {
        "not json",
        R"({"id": "a"})",
        R"([{"id": "a", "name": "A", "secret": {"bytes": "AAAAAAAAAAAAAAAAAAAAAA=="}}])",
        R"([{"id": "a", "name": "A", "secret": {"bytes": "AAAAAAAAAAAAAAAAAAAAAA=="}, "addresses": [], "lastSeen": "x"}])",
    };
    for (const char* contents : damaged) {
        // Each case starts in a fresh folder; otherwise the copy kept from the case before would
        // hold the plain damaged name and this one would get a numbered name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
            // The temporary stream closes at the end of this statement, so the contents are in the
            // file before load reads it.
            std::ofstream(folder / PairedMacs::fileName) << contents;
        }
        auto macs = PairedMacs::load(folder);
        EXPECT_TRUE(macs.all().empty()) << contents;
        // Writing a new host must neither fail because of the damaged file nor destroy its
        // contents.
        ASSERT_TRUE(macs.update(mac("new"))) << contents;
        EXPECT_EQ(test::readFile(folder / PairedMacs::damagedName), contents);
        EXPECT_EQ(PairedMacs::load(folder).all().size(), 1U);
    }
    // A second damaged file does not replace the first one kept.
    {
        std::ofstream(folder / PairedMacs::fileName) << "again";
    }
    // The folder still holds the copy kept from the last case, so this one takes the name numbered
    // 1.
    ASSERT_TRUE(PairedMacs::load(folder).update(mac("newer")));
    EXPECT_EQ(test::readFile(folder / "paired-macs.damaged-1.json"), "again");
}

TEST(PairedMacTest, TriesReportedAddressesFirst) {
    auto m = mac("a", {"Y", "Z"});
    EXPECT_EQ(m.knownAddresses(), (std::vector<std::string>{"Y", "Z"}));
    m.away = AwayStatus{{"X", "Y"}, {}, true};
    // Reported addresses lead, the host's own follow, and Y, which is in both lists, appears once
    // at its earlier place.
    EXPECT_EQ(m.knownAddresses(), (std::vector<std::string>{"X", "Y", "Z"}));
}

TEST(ViewerDeviceIDTest, AMissingOrBrokenIdentifierIsReplacedOnceAndKept) {
    // The last value has the 36 characters of a UUID but no hyphens, so checking the length alone
    // would let it through.
    for (const char* stored : {"", "not-a-uuid", "0123456789ABCDEF0123456789ABCDEF0123"}) {
        test::FakeDefaults defaults;
        defaults.setString("viewer.deviceID", stored);
        auto made = viewerDeviceID(defaults);
        EXPECT_EQ(made.size(), 36U);
        EXPECT_NE(made, stored);
        // The second call has to find the stored identifier; making a new one each time would turn
        // the viewer into a new device.
        EXPECT_EQ(viewerDeviceID(defaults), made);
    }
}

TEST(EndpointTest, AddressesGetTheirPortOrTheDefault) {
    // Text after a colon counts as a port only if it is a number from 1 to 65535; otherwise the
    // whole address stays the host with port 47800. An IPv6 address keeps its last group, and
    // stray colons at the ends are dropped.
    struct Case {
        const char* address;
        std::string host;
        std::uint16_t port;
    } cases[] = {
        {"100.101.102.103:1234", "100.101.102.103", 1234},
        {"100.101.102.103:abc", "100.101.102.103:abc", 47800},
        {"fd7a:115c:a1e0::5", "fd7a:115c:a1e0::5", 47800},
        {"host.local", "host.local", 47800},
        {"host:0", "host:0", 47800},
        {"host:70000", "host:70000", 47800},
        {":host:9000:", "host", 9000},
    };
    for (const auto& c : cases) {
        auto e = Endpoint::fromAddress(c.address);
        EXPECT_EQ(e.host, c.host) << c.address;
        EXPECT_EQ(e.port, c.port) << c.address;
    }
    // A host with colons of its own is bracketed, so that the port can be told from it; a service
    // name replaces both.
    EXPECT_EQ(Endpoint({"fd7a::1", 47800, std::nullopt}).text(), "[fd7a::1]:47800");
    EXPECT_EQ(Endpoint({"10.0.0.1", 5, std::string("svc")}).text(), "svc");
}

TEST(IconTest, OnlyWholePngsOfSensibleSizeAreTaken) {
    auto real = Icon::fromPng(test::tinyPng());
    ASSERT_TRUE(real);
    EXPECT_EQ(real->width, 1);
    auto badChecksum = test::pngHeader(16, 16);
    // Byte 29 is the first of the header's checksum: 8 bytes of signature, 4 of length, 4 of type
    // and 13 of data come before it.
    badChecksum[29] ^= 1;
    auto truncated = test::tinyPng();
    // The end chunk takes 12 bytes, so cutting 8 leaves just its length field.
    truncated.resize(truncated.size() - 8);
    Bytes rejected[] = {{},
                        toBytes("GIF89a not a png at all, long enough"),
                        test::pngHeader(0, 5),
                        test::pngHeader(100'000, 16),
                        test::pngHeader(16, 1025),
                        badChecksum,
                        truncated,
                        Bytes(Icon::maxBytes + 1, 0x89)};
    for (const auto& bytes : rejected) EXPECT_FALSE(Icon::fromPng(bytes)) << bytes.size();
    // The largest side taken is 1024, one less than in the rejected case. This image has no
    // pixels, so the check covers the chunks and does not decode the picture.
    EXPECT_TRUE(Icon::fromPng(test::pngHeader(1024, 1024)));
}

TEST(IconCacheTest, NamesFilesByTheKeysDigestAndUsesThemForFourteenDays) {
    test::TempFolder temp;
    IconCache cache(temp / "icons");
    auto name = cache.file("com.apple.finder").filename().string();
    EXPECT_EQ(name.size(), 64U);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The name depends on the key alone, so another cache over the same folder finds the same
    // file.
    EXPECT_EQ(cache.file("com.apple.finder"), IconCache(temp / "icons").file("com.apple.finder"));
    EXPECT_NE(cache.file("org.a"), cache.file("org.b"));

    // The second save must replace the first whole; leftovers of "old" would show in the
    // comparison below.
    cache.save(toBytes("old"), "org.a");
    cache.save(test::tinyPng(), "org.a");
    EXPECT_EQ(toBytes(test::readFile(cache.file("org.a"))), test::tinyPng());
    EXPECT_TRUE(cache.load("org.a"));
    EXPECT_FALSE(cache.load("org.missing"));

    auto now = fs::file_time_type::clock::now();
    // The age is read from the file's modification time, so the test sets that back instead of
    // waiting.
    fs::last_write_time(cache.file("org.a"), now - std::chrono::hours(24 * 13));
    EXPECT_TRUE(cache.load("org.a"));
    // Fourteen days is already too old; the icon is refused but its file stays.
    fs::last_write_time(cache.file("org.a"), now - std::chrono::hours(24 * 14));
    EXPECT_FALSE(cache.load("org.a"));
    EXPECT_TRUE(fs::exists(cache.file("org.a")));

    // Saving does not check the bytes; loading does.
    cache.save(toBytes("not an image"), "org.b");
    EXPECT_FALSE(cache.load("org.b"));
}

}  // namespace
}  // namespace mirl
