/*
 * Checks the store of paired phones against real files in a temporary folder. Each test opens the
 * store on a folder path, changes it, then looks at the file's text and permission bits or opens
 * the folder again, so what is checked reached the disk and not just memory. A failed open comes
 * back as an error value, which the tests for damaged files rely on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "MirlbeamHost/server/PairedPhones.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

class PairedPhonesTest : public ::testing::Test {
  protected:
    // Only the path is set: neither "share" nor the folder in it is made here, so a first open has
    // to create both.
    void SetUp() override { folder = temp / "share" / "Mirlbeam"; }

    static unsigned mode(const fs::path& p) {
        // Zeroed so that a path that cannot be read gives mode 0, which matches no expected mode.
        struct stat st{};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    std::string text() { return test::readFile(folder / PairedPhones::fileName); }
    // Both dates are exact in binary, so they can be compared with == after a trip through text.
    // The secret is new on every call, so a record to compare later must be kept.
    PairedPhone phone(const std::string& id, const std::string& name = "Phone") {
        return {name, id, PairingSecret::random(), {1.5}, {2.25}};
    }

    test::TempFolder temp;
    fs::path folder;
};

TEST_F(PairedPhonesTest, FirstRunMakesAPrivateFolderAndFile) {
    auto store = PairedPhones::open(folder);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder / PairedPhones::fileName), 0600u);
    EXPECT_FALSE(fs::exists(folder / "paired-phones.json.new"));
    EXPECT_TRUE(std::regex_match(
        store->hostID(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << store->hostID();
    EXPECT_EQ(text(), R"({"hostID":")" + store->hostID() + R"(","phones":[]})");
    EXPECT_EQ(PairedPhones::open(folder)->hostID(), store->hostID()) << "the identifier is made once";
}

TEST_F(PairedPhonesTest, KeepsRecordsInOrderAndTheirDatesExactly) {
    auto store = *PairedPhones::open(folder);
    ASSERT_TRUE(store.add(phone("a", "First")));
    ASSERT_TRUE(store.add(phone("b")));
    auto again = phone("a", "First again");
    ASSERT_TRUE(store.add(again));
    ASSERT_EQ(store.phones().size(), 2u);
    EXPECT_EQ(store.phones()[1], again) << "a re-paired device moves to the end";

    auto reloaded = *PairedPhones::open(folder);
    EXPECT_EQ(reloaded.phones(), store.phones());
    EXPECT_EQ(reloaded.phones()[1].pairedAt.seconds, 1.5);

    ASSERT_TRUE(store.remove("nobody"));
    EXPECT_EQ(store.phones().size(), 2u);
    // The order is now b, a, so index 0 below is "b".
    store.markConnected("b", "Renamed");
    EXPECT_EQ(PairedPhones::open(folder)->phones()[0].name, "Renamed");
    // The record began with 2.25 here, so passing this bound takes a new date that was also saved.
    EXPECT_GT(PairedPhones::open(folder)->phones()[0].lastConnected.seconds, 8e8) << "now, counted from 2001";
}

TEST_F(PairedPhonesTest, ASaveReplacesAStaleTemporaryFileAndLeavesNone) {
    auto store = *PairedPhones::open(folder);
    {
        // The unnamed stream closes at the semicolon, so the stale file is complete before the
        // save.
        std::ofstream(folder / "paired-phones.json.new") << "half a write";
    }
    ASSERT_TRUE(store.add(phone("a")));
    EXPECT_FALSE(fs::exists(folder / "paired-phones.json.new"));
    EXPECT_EQ(mode(folder / PairedPhones::fileName), 0600u);
}

TEST_F(PairedPhonesTest, RefusesADamagedFileAndLeavesIt) {
    fs::create_directories(folder);
    auto valid = [](const std::string& record) { return R"({"hostID":"H","phones":[)" + record + "]}"; };
    const std::string secret = R"("secret":{"bytes":"AAECAwQFBgcICQoLDA0ODw=="})";
    // Each record below has one fault, a missing or unreadable field, so a refusal points to that
    // field.
    const std::string damaged[] = {
        "not json",
        R"({"phones":[]})",
        valid(R"({"deviceID":"d",)" + secret + R"(,"pairedAt":1,"lastConnected":2})"),
        valid(R"({"name":"n","deviceID":"d","pairedAt":1,"lastConnected":2})"),
        valid(R"({"name":"n","deviceID":"d",)" + secret + R"(,"lastConnected":2})"),
        valid(R"({"name":"n","deviceID":"d","secret":{"bytes":"%%"},"pairedAt":1,"lastConnected":2})"),
        valid(R"({"name":"n","deviceID":"d",)" + secret + R"(,"pairedAt":"x","lastConnected":2})"),
    };
    for (const auto& content : damaged) {
        {
            std::ofstream(folder / PairedPhones::fileName, std::ios::trunc) << content;
        }
        auto store = PairedPhones::open(folder);
        EXPECT_FALSE(store) << content;
        // A refused file must keep its content, or the pairings in it would be lost.
        EXPECT_EQ(text(), content);
    }
    {
        std::ofstream(folder / PairedPhones::fileName, std::ios::trunc) << valid(
            R"({"name":"n","deviceID":"d",)" + secret + R"(,"pairedAt":1,"lastConnected":2,"extra":true})");
    }
    EXPECT_TRUE(PairedPhones::open(folder)) << "unknown keys are ignored";
}

}  // namespace
}  // namespace mirl
