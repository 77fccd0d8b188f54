// Taking over the former name's data folder and settings, on real folders of the test's own.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "MirlbeamHost/shell/FormerName.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::string>;

// The parent folders are made first because an ofstream creates no folders; it would just fail to
// open, and the test would run without its file. The unnamed stream closes at the end of its
// statement, so the text is on disk before the caller goes on.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A key without a value is left out of the map rather than stored empty, so comparing with a
// case's `after` checks what must be absent as well as what must be there.
Values valuesOf(const platform::Defaults& defaults) {
    Values found;
    for (const char* key : {"allowsTerminal", "isPaused", "fittedWindows", "viewer"})
        if (auto value = defaults.string(key)) found[key] = *value;
    return found;
}

TEST(FormerName, MovesTheOldFolderOnceAndBringsThreeSettingsAlong) {
    struct Case {
        const char* name;
        bool formerFolder;
        bool currentFolder;
        std::optional<Values> former;  ///< Nothing: the old name has no settings.
        Values before;
        Values after;
        bool moved;
    };
    // The fourth key, "viewer", appears in no case's `after`: the first case fails if more than
    // the three settings are carried over.
    Values allThree{{"allowsTerminal", "true"},
                    {"isPaused", "false"},
                    {"fittedWindows", "[{\"id\":7}]"},
                    {"viewer", "true"}};
    // With both folders present the current name wins whole: isPaused stays "true" although the
    // former one says "false". Old settings without an old folder bring nothing either, as the
    // last case shows.
    std::vector<Case> cases{
        {"old folder only",
         true,
         false,
         allThree,
         {},
         {{"allowsTerminal", "true"}, {"isPaused", "false"}, {"fittedWindows", "[{\"id\":7}]"}},
         true},
        {"both folders", true, true, allThree, {{"isPaused", "true"}}, {{"isPaused", "true"}}, false},
        {"only some settings",
         true,
         false,
         Values{{"isPaused", "true"}},
         {{"allowsTerminal", "true"}},
         {{"allowsTerminal", "true"}, {"isPaused", "true"}},
         true},
        {"no old settings", true, false, std::nullopt, {}, {}, true},
        {"nothing to take over", false, false, allThree, {}, {}, false},
    };
    for (const auto& one : cases) {
        test::TempFolder home;
        auto data = home.path() / "data";
        // Both files have the same name but different text, so reading it back tells whose folder
        // ended up under the current name.
        if (one.formerFolder) write(data / "Mirlharbour" / "paired-phones.json", "[\"old\"]");
        if (one.currentFolder) write(data / "Mirlbeam" / "paired-phones.json", "[\"new\"]");
        test::FakeDefaults former, current;
        if (one.former)
            for (const auto& [key, value] : *one.former) former.setString(key, value);
        for (const auto& [key, value] : one.before) current.setString(key, value);

        takeOverFormerName(data, one.former ? &former : nullptr, current);
        EXPECT_EQ(valuesOf(current), one.after) << one.name;
        // The old folder must be gone, not copied. When nothing moved and a current folder
        // existed, both have to be left as they were.
        if (one.moved) {
            EXPECT_FALSE(fs::exists(data / "Mirlharbour")) << one.name;
            EXPECT_EQ(test::readFile(data / "Mirlbeam" / "paired-phones.json"), "[\"old\"]") << one.name;
        } else if (one.currentFolder) {
            EXPECT_EQ(test::readFile(data / "Mirlbeam" / "paired-phones.json"), "[\"new\"]") << one.name;
            EXPECT_TRUE(fs::exists(data / "Mirlharbour")) << one.name;
        }
    }
}

}  // namespace
}  // namespace mirl
