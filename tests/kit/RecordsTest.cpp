/*
 * Checks how the record types turn into JSON and back, and how they compare and hash. Text goes
 * through json::read into a record, and a record goes through json::toJson for comparison as a
 * value or json::write for comparison as text or a round trip. The helpers split the work: one
 * reports a failed read as a test failure, another gives back plain success or failure so that
 * refusals can be listed in a table. The later tests leave JSON aside and pin equality, hashing
 * and raw values, on which the round trip checks and the unordered sets depend. No state is shared
 * between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>

#include "kit/base/Base64.h"
#include "kit/wire/Json.h"

namespace mirl {
namespace {

// Expected text is parsed so that it can be compared with json::toJson value by value instead of
// character by character.
json::Value parsed(std::string_view text) {
    return json::Value::parse(text);
}

// A failed read is reported without ending the test, and the caller then gets a
// default-constructed T, so T needs a default constructor. Later checks on that value may fail as
// well; the first message, with the text and the reason, is the one to look at.
template <class T>
T readBack(std::string_view text) {
    auto read = json::read<T>(text);
    // error() is consulted only when the read failed, since a successful result holds no error to
    // show.
    EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().what);
    return read ? *read : T{};
}

// Unlike readBack, this records no failure, which lets a test expect a refusal. Each instantiation
// has the same signature, so it can be stored as a function pointer.
template <class T>
bool reads(std::string_view text) {
    return json::read<T>(text).has_value();
}

TEST(Records, HelloLeavesOutAbsentOptionals) {
    // The two nullopt members must vanish from the output as keys, not appear as null.
    Hello bare{"Desk", 2, "host-1", std::nullopt, std::nullopt};
    EXPECT_EQ(json::toJson(bare), parsed(R"({"name":"Desk","protocolVersion":2,"deviceID":"host-1"})"));
    EXPECT_EQ(readBack<Hello>(json::write(bare)), bare);

    // wantsPrivacy is false here, not absent: a writer that tested the value instead of its
    // presence would drop the key.
    Hello full{"Phone", 2, "device-1", Bytes(32, 0xAB), false};
    auto written = json::toJson(full);
    // Raw bytes have no JSON form, so the proof travels as Base64 text.
    EXPECT_EQ(written["proof"], base64::encode(Bytes(32, 0xAB)));
    EXPECT_EQ(written["wantsPrivacy"], false);
    EXPECT_EQ(readBack<Hello>(json::write(full)), full);
}

TEST(Records, NullReadsAsAbsent) {
    // Explicit nulls for optional keys must give the same record as leaving the keys out.
    auto hello = readBack<Hello>(R"({"name":"a","protocolVersion":2,"deviceID":"d",
                                     "proof":null,"wantsPrivacy":null})");
    EXPECT_FALSE(hello.proof);
    EXPECT_FALSE(hello.wantsPrivacy);
    EXPECT_FALSE(readBack<WindowInfo>(R"({"id":1,"appName":"A","bundleID":null,"title":"",
                                          "width":1,"height":2})")
                     .bundleID);
    EXPECT_FALSE(
        readBack<AwayStatus>(R"({"addresses":[],"problems":[],"hasTailscaleApp":null})").hasTailscaleApp);
    // A required key holding null is missing, not absent.
    EXPECT_FALSE(reads<Hello>(R"({"name":null,"protocolVersion":2,"deviceID":"d"})"));
}

TEST(Records, RefusesMissingKeysWrongTypesAndNumbersOutOfRange) {
    // Holding the reader as a function pointer lets one table mix several record types.
    struct Case {
        const char* json;
        bool (*reads)(std::string_view);
    };
    // Each row spoils one thing in an otherwise readable record. "abc" is not a multiple of four
    // characters, and "ab$=" has a character outside the Base64 alphabet. 4294967296 is 2^32, one
    // more than a 32-bit unsigned id holds, and 9223372036854775808 is 2^63, one more than
    // INT64_MAX. Optional keys are no exception: present with the wrong type, they refuse the
    // whole record. The last row lacks its closing brace.
    const Case refused[] = {
        {R"({"protocolVersion":2,"deviceID":"d"})", reads<Hello>},
        {R"({"name":"a","protocolVersion":"2","deviceID":"d"})", reads<Hello>},
        {R"({"name":"a","protocolVersion":2.5,"deviceID":"d"})", reads<Hello>},
        {R"({"name":"a","protocolVersion":2,"deviceID":"d","proof":"abc"})", reads<Hello>},
        {R"({"name":"a","protocolVersion":2,"deviceID":"d","proof":"ab$="})", reads<Hello>},
        {R"({"name":"a","protocolVersion":2,"deviceID":"d","proof":7})", reads<Hello>},
        {R"({"name":"a","protocolVersion":2,"deviceID":"d","wantsPrivacy":1})", reads<Hello>},
        {R"({"id":1,"appName":"A","width":1,"height":2})", reads<WindowInfo>},
        {R"({"id":-1,"appName":"A","title":"","width":1,"height":2})", reads<WindowInfo>},
        {R"({"id":4294967296,"appName":"A","title":"","width":1,"height":2})", reads<WindowInfo>},
        {R"({"id":1e30,"appName":"A","title":"","width":1,"height":2})", reads<WindowInfo>},
        {R"({"id":1,"appName":"A","title":"","width":9223372036854775808,"height":2})", reads<WindowInfo>},
        {R"({"id":1,"appName":"A","bundleID":5,"title":"","width":1,"height":2})", reads<WindowInfo>},
        {R"({"bundleID":"a"})", reads<AppInfo>},
        {R"(["a","b"])", reads<AppInfo>},
        {R"({"isOn":true})", reads<PrivacyState>},
        {R"({"isOn":"true","isAllowed":true})", reads<PrivacyState>},
        {R"({"isAllowed":true})", reads<TerminalList>},
        {R"({"isAllowed":true,"terminals":{}})", reads<TerminalList>},
        {R"({"isAllowed":true,"terminals":[{"id":1}]})", reads<TerminalList>},
        {R"({"id":-1,"title":"zsh"})", reads<TerminalInfo>},
        {R"({"id":4294967296,"title":"zsh"})", reads<TerminalInfo>},
        {R"({"problems":[]})", reads<AwayStatus>},
        {R"({"addresses":["a"]})", reads<AwayStatus>},
        {R"({"addresses":[1],"problems":[]})", reads<AwayStatus>},
        {R"({"addresses":[],"problems":[{"id":"x","title":"t","advice":"a"}]})", reads<AwayStatus>},
        {R"({"addresses":[],"problems":[],"hasTailscaleApp":"yes"})", reads<AwayStatus>},
        {R"({"isOn":true,"isAllowed":true)", reads<PrivacyState>},
    };
    // The text is printed on failure because the row is otherwise hard to find; the loop goes on
    // to the remaining rows.
    for (const auto& c : refused) EXPECT_FALSE(c.reads(c.json)) << c.json;
}

TEST(Records, ReadsNumbersAtTheEdgesOfTheirRange) {
    // These are the last values before the refusals above. A reader that went through double would
    // round 9223372036854775807 up to 2^63, so equality with INT64_MAX shows that integers keep
    // all their digits.
    auto window = readBack<WindowInfo>(R"({"id":4294967295,"appName":"A","title":"",
                                           "width":-9223372036854775808,"height":9223372036854775807})");
    EXPECT_EQ(window.id, 4294967295u);
    EXPECT_EQ(window.width, INT64_MIN);
    EXPECT_EQ(window.height, INT64_MAX);
    // Zero is a valid id and an empty title a valid title; neither counts as missing.
    EXPECT_EQ(readBack<TerminalInfo>(R"({"id":0,"title":""})").id, 0u);
}

TEST(Records, IgnoresUnknownKeys) {
    // Extra keys are skipped whatever their value is: an array here, null and numbers below.
    EXPECT_EQ(readBack<AppInfo>(R"({"bundleID":"org.example.a","name":"A","colour":[1,2]})"),
              (AppInfo{"org.example.a", "A"}));
    // The rule holds inside nested records too, as with pid within a terminal.
    EXPECT_EQ(readBack<TerminalList>(R"({"isAllowed":true,"extra":null,
                                         "terminals":[{"id":3,"title":"vim","pid":12}]})"),
              (TerminalList{true, {{3, "vim"}}}));
    EXPECT_EQ(readBack<AwayStatus>(R"({"addresses":["100.64.0.1"],"version":3,
                                       "problems":[{"id":"power","title":"t","advice":"a","blocksNow":false,
                                                    "icon":"bolt"}]})"),
              (AwayStatus{{"100.64.0.1"}, {{"power", "t", "a", false}}, std::nullopt}));
}

TEST(Records, WindowInfoWritesBundleIDOnlyWhenPresent) {
    // The optional sits between required members, so leaving it out must not disturb its
    // neighbours.
    WindowInfo without{7, "Term", std::nullopt, "~", 640, 480};
    EXPECT_EQ(json::toJson(without),
              parsed(R"({"id":7,"appName":"Term","title":"~","width":640,"height":480})"));
    WindowInfo with{4294967295u, "Editor", "org.example.editor", "notes", 1, 2};
    EXPECT_EQ(json::toJson(with)["bundleID"], "org.example.editor");
    // A list may mix records with and without the optional key, and must come back in the same
    // order.
    std::vector<WindowInfo> both{without, with};
    EXPECT_EQ(readBack<std::vector<WindowInfo>>(json::write(both)), both);
    // A failed read would also yield an empty vector; the expectation inside readBack is what
    // tells the two apart.
    EXPECT_EQ(readBack<std::vector<AppInfo>>("[]"), std::vector<AppInfo>{});
}

TEST(Records, RecordsWithoutOptionalsWriteEveryKey) {
    // This compares exact text, so it also fixes the key order and the lack of spaces. An empty
    // list is written as [] and not left out, because the reader refuses a TerminalList without
    // terminals.
    EXPECT_EQ(json::write(TerminalList{false, {}}), R"({"isAllowed":false,"terminals":[]})");
    EXPECT_EQ(json::toJson(PrivacyState{true, false}), parsed(R"({"isOn":true,"isAllowed":false})"));
    // The keys come in the opposite order to the members. Both are booleans with different values,
    // so reading by position would swap them and fail.
    EXPECT_EQ(readBack<PrivacyState>(R"({"isAllowed":true,"isOn":false})"), (PrivacyState{false, true}));
    EXPECT_EQ(json::toJson(AppInfo::terminal()),
              parsed(R"({"bundleID":"mirlbeam.terminal","name":"Terminal"})"));
    TerminalList two{true, {{1, "zsh"}, {2, "shell"}}};
    EXPECT_EQ(readBack<TerminalList>(json::write(two)), two);
    // Same terminals in another order: the list compares as a sequence, not as a set.
    EXPECT_NE(two, (TerminalList{true, {{2, "shell"}, {1, "zsh"}}}));
    EXPECT_NE(two, (TerminalList{false, two.terminals}));
    // A shorter list that matches as far as it goes is still unequal.
    EXPECT_NE(two, (TerminalList{true, {{1, "zsh"}}}));
}

TEST(Records, AwayStatusKeepsAnAbsentAppAbsent) {
    auto status = readBack<AwayStatus>(R"({"addresses":["100.64.0.1","fd7a:115c:a1e0::1"],"problems":[]})");
    EXPECT_FALSE(status.hasTailscaleApp);
    EXPECT_EQ(status.addresses, (std::vector<Text>{"100.64.0.1", "fd7a:115c:a1e0::1"}));
    // Reading back could not show this, since null also reads as absent. The check therefore looks
    // for the key itself.
    EXPECT_FALSE(json::toJson(status).contains("hasTailscaleApp"));

    AwayStatus full{{"100.64.0.1"}, {{"locked", "Locked", "Unlock it.", true}}, true};
    EXPECT_EQ(json::toJson(full)["hasTailscaleApp"], true);
    EXPECT_EQ(readBack<AwayStatus>(json::write(full)), full);
}

TEST(Records, AwayStatusEqualityWeighsOrderAndAbsence) {
    AwayStatus::Problem locked{"locked", "Locked", "Unlock it.", true};
    AwayStatus::Problem power{"power", "Sleeps", "Keep it awake.", false};
    AwayStatus a{{"100.64.0.1"}, {locked, power}, std::nullopt};
    EXPECT_EQ(a, (AwayStatus{{"100.64.0.1"}, {locked, power}, std::nullopt}));
    EXPECT_NE(a, (AwayStatus{{"100.64.0.1"}, {power, locked}, std::nullopt}));
    // Absent and false are different states, so equality must not fold nullopt into false.
    EXPECT_NE(a, (AwayStatus{{"100.64.0.1"}, {locked, power}, false}));
    EXPECT_NE((AwayStatus{{}, {}, false}), (AwayStatus{{}, {}, true}));
    EXPECT_NE((AwayStatus{{"100.64.0.1", "100.64.0.2"}, {}, {}}),
              (AwayStatus{{"100.64.0.2", "100.64.0.1"}, {}, {}}));
    // Starting from a copy and flipping one member shows that blocksNow alone is enough to make
    // two problems differ.
    auto changed = locked;
    changed.blocksNow = false;
    EXPECT_NE(changed, locked);
}

TEST(Records, TextsCompareAndHashByCharacters) {
    // The same visible text in two encodings: U+00E9 is one code point and two UTF-8 bytes, while
    // e followed by U+0301 is two code points and three bytes. A bytewise comparison would call
    // the windows different.
    WindowInfo composed{1, "Caf\u00E9", "org.example.caf\u00E9", "R\u00E9sum\u00E9", 1, 1};
    WindowInfo decomposed{1, "Cafe\u0301", "org.example.cafe\u0301", "Re\u0301sume\u0301", 1, 1};
    EXPECT_EQ(composed, decomposed);
    // Equal values must hash equally or unordered containers would keep both, so the hash has to
    // follow the same text rule as equality.
    EXPECT_EQ(std::hash<WindowInfo>{}(composed), std::hash<WindowInfo>{}(decomposed));
    EXPECT_EQ(readBack<WindowInfo>(json::write(decomposed)), composed);

    // An absent and an empty bundle identifier are different windows.
    WindowInfo absent{1, "A", std::nullopt, "", 1, 1};
    WindowInfo empty{1, "A", "", "", 1, 1};
    EXPECT_NE(absent, empty);
    // Four windows go in and three stay, because composed and decomposed count as one.
    std::unordered_set<WindowInfo> windows{absent, empty, composed, decomposed};
    EXPECT_EQ(windows.size(), 3u);

    EXPECT_EQ(AppInfo::terminal(), (AppInfo{"mirlbeam.terminal", "Terminal"}));
    // Comparing addresses shows that terminal() hands out one lasting object and not a fresh copy
    // per call.
    EXPECT_EQ(&AppInfo::terminal(), &AppInfo::terminal());
    // The first two entries are equal and merge. The third shares the name but not the bundleID,
    // so it stays, which leaves two.
    std::unordered_set<AppInfo> apps{
        AppInfo::terminal(), {"mirlbeam.terminal", "Terminal"}, {"a", "Terminal"}};
    EXPECT_EQ(apps.size(), 2u);
}

TEST(Records, FloatsCompareNumerically) {
    float nan = std::nanf("");
    // NaN equals nothing, itself included, so a point holding it is unequal even to an identical
    // one. Comparing the raw bytes would say otherwise.
    EXPECT_NE((NormalizedPoint{nan, 0}), (NormalizedPoint{nan, 0}));
    // The two zeros differ in their sign bit but are equal as numbers.
    EXPECT_EQ((NormalizedPoint{0.0f, -0.0f}), (NormalizedPoint{-0.0f, 0.0f}));
    // The first three members match, so the last one alone decides the result.
    EXPECT_NE((PictureRect{0, 0, 1, nan}), (PictureRect{0, 0, 1, nan}));
    EXPECT_EQ(PictureRect::full(), (PictureRect{0, 0, 1, 1}));
}

TEST(Records, ScrollPhaseHasThreeRawValues) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int raw = 0; raw < 256; ++raw) {
        auto phase = Scroll::phaseFromRaw(std::uint8_t(raw));
        EXPECT_EQ(phase.has_value(), raw >= 1 && raw <= 3) << raw;
        if (phase) {
            EXPECT_EQ(static_cast<int>(*phase), raw);
        }
    }
    // The range check above does not say which value means what; this ties 2 to changed.
    EXPECT_EQ(Scroll::phaseFromRaw(2), Scroll::Phase::changed);
}

}  // namespace
}  // namespace mirl
