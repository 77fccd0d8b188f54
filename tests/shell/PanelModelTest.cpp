// The panel's model over scripted sources: what a new model shows, that refreshes and setters tell
// observers only of real changes, and how an absent availability status and absent defaults read.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MirlbeamHost/shell/PanelModel.h"

namespace mirl {
namespace {

using Field = PanelModel::Field;

struct PanelModelTest : testing::Test {
    std::map<std::string, bool> defaults;
    std::optional<HostServer::Activity> activity;
    std::vector<PairedPhone> phones;
    std::optional<AwayStatus> away;
    AwayCheck::Locking locking;
    bool loginItem = false;
    int awayRefreshes = 0;
    PanelModel model{{
        [this](const char* key) { return defaults.contains(key) && defaults.at(key); },
        [this] { return activity; },
        [this] { return phones; },
        [] { return true; },
        [this] { return away; },
        [this] { return locking; },
        [this] { ++awayRefreshes; },
        [] { return true; },
        [] { return false; },
        [this] { return loginItem; },
        [] { return true; },
    }};
    std::vector<Field> heard;
    PanelModel::Observation observation = model.observe([this](Field field) { heard.push_back(field); });
};

TEST_F(PanelModelTest, StartsAsTheViewsExpectAndRefreshesFromItsSources) {
    EXPECT_EQ(model.status(), "Starting…");
    EXPECT_TRUE(model.isSharing());
    EXPECT_FALSE(model.activity());
    EXPECT_TRUE(model.phones().empty());
    EXPECT_FALSE(model.isChecked());
    EXPECT_TRUE(model.canRecord() && model.canControl());
    EXPECT_FALSE(model.allowsTerminal() || model.opensAtLogin() || model.hasTailscaleApp() ||
                 model.isOnTailscale());
    EXPECT_EQ(model.locking(), AwayCheck::Locking{});
    EXPECT_TRUE(model.allowsPrivacy() && model.privacyBlocksInput());

    // With no check finished, its problems and the tunnel read as nothing, whatever else is there.
    model.refresh();
    EXPECT_EQ(heard, (std::vector<Field>{Field::canControl, Field::allowsTerminal, Field::hasTailscaleApp}));
    EXPECT_FALSE(model.isChecked());
    EXPECT_FALSE(model.isOnTailscale());

    heard.clear();
    model.refresh();
    EXPECT_TRUE(heard.empty()) << "a refresh that changed nothing was heard";

    defaults = {{"isPaused", true}, {"refusesPrivacy", true}, {"privacyLeavesInput", true}};
    away = AwayStatus{{"100.64.0.7"}, {{"login", "Mirlbeam doesn't open at login", "…", false}}, true};
    locking = {0, 5, 0};
    loginItem = true;
    model.refresh();
    EXPECT_EQ(heard, (std::vector<Field>{Field::isSharing, Field::problems, Field::isChecked,
                                         Field::opensAtLogin, Field::locking, Field::allowsPrivacy,
                                         Field::privacyBlocksInput, Field::isOnTailscale}));
    EXPECT_FALSE(model.isSharing());
    EXPECT_EQ(model.problems().size(), 1u);
    EXPECT_TRUE(model.isOnTailscale());
    EXPECT_FALSE(model.allowsPrivacy() || model.privacyBlocksInput());
}

TEST_F(PanelModelTest, SettersTellOnlyOfChangesAndObservationsEndWithTheirToken) {
    model.setStatus("Starting…");
    EXPECT_TRUE(heard.empty());
    model.setStatus("Sharing is off");
    model.setAllowsTerminal(true);
    EXPECT_EQ(heard, (std::vector<Field>{Field::status, Field::allowsTerminal}));
    // A view's switch writes only the model; the refresh puts the source's value back.
    model.refresh();
    EXPECT_TRUE(model.allowsTerminal());
    EXPECT_EQ(model.status(), "Sharing is off") << "the status is the delegate's alone";

    auto before = heard.size();
    observation.reset();
    model.setSharing(false);
    EXPECT_EQ(heard.size(), before) << "an ended observation was still told";
    model.refreshAway();
    EXPECT_EQ(awayRefreshes, 1);
}

}  // namespace
}  // namespace mirl
