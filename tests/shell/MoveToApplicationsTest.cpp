// The offer to install this program, over a scripted installer and scripted answers: where it is not
// asked, what each answer does, and that every failure is shown and leaves this copy running.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/shell/MoveToApplications.h"
#include "tests/fakes/TempFolder.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Nothing is moved, deleted or started: each action notes its name and gives the scripted result.
// Tests set one of the `...Fails` texts to make that action fail and read `steps` to see how far
// the offer went.
struct ScriptedInstaller final : platform::Installer {
    std::vector<fs::path> places;
    fs::path target;
    std::optional<std::string> trashFails, installFails, startFails;
    std::vector<std::string> steps;

    std::vector<fs::path> programFolders() override { return {"/usr", "/opt", "/home/u/.local/bin"}; }
    std::vector<fs::path> runningFrom() override { return places; }
    fs::path destination() override { return target; }
    std::expected<void, std::string> trash(const fs::path&) override { return step("trash", trashFails); }
    std::expected<void, std::string> install() override { return step("install", installFails); }
    std::expected<void, std::string> start() override { return step("start", startFails); }

    // The name is noted before the result is given, so an action that fails is still listed, as
    // the last one unless something follows it.
    std::expected<void, std::string> step(const char* name, const std::optional<std::string>& fails) {
        steps.emplace_back(name);
        if (fails) return std::unexpected(*fails);
        return {};
    }
};

// The log is a reference to the installer's own `steps`, so claims and releases stand in one order
// with installing and starting. That vector has to outlive this object.
struct ScriptedInstance final : platform::SingleInstance {
    std::vector<std::string>& steps;
    explicit ScriptedInstance(std::vector<std::string>& log) : steps(log) {}
    bool claim(std::function<void()>) override {
        steps.emplace_back("claim");
        return true;
    }
    void release() override { steps.emplace_back("release"); }
};

// The order of the members matters: `instance` binds to `installer.steps`, so the installer is
// declared before it.
struct Offer {
    test::TempFolder folder;
    ScriptedInstaller installer;
    ScriptedInstance instance{installer.steps};
    // The index of the button pressed in the question: 0 accepts, 1 declines, and nothing stands
    // for an alert closed without an answer.
    std::optional<std::size_t> answer = 0;
    std::vector<std::string> asked;

    explicit Offer(std::vector<fs::path> places) {
        installer.places = std::move(places);
        // The "bin" folder is not created here, so there is no older copy unless a test puts one
        // in place.
        installer.target = folder.path() / "bin" / "mirlbeam";
    }
    bool run() {
        MoveToApplications move{
            installer, instance, [] {},
            [this](const Alert::Text& text) {
                // An alert with a single button reports a failure and is noted with its details,
                // as "message: details". The question has more buttons, is noted by its message
                // and gets the scripted answer.
                asked.push_back(text.message + (text.buttons.size() == 1 ? ": " + text.informative : ""));
                return text.buttons.size() == 1 ? std::optional<std::size_t>(0) : answer;
            }};
        return move.offer();
    }
};

TEST(MoveToApplications, IsNotOfferedToAnInstalledProgram) {
    for (const char* place :
         {"/usr/bin/mirlbeam", "/opt/mirlbeam/bin/mirlbeam", "/home/u/.local/bin/mirlbeam"}) {
        // The first place lies outside the program folders, the second inside. One inside is
        // enough for the question not to be asked.
        Offer offer({"/home/u/build/mirlbeam", place});
        EXPECT_FALSE(offer.run()) << place;
        EXPECT_TRUE(offer.asked.empty()) << place;
    }
    // "/usr2" begins like "/usr" and "binaries" like "bin", so comparing the paths as mere text
    // would take them for installed. "/Opt" shows that case counts.
    Offer outside({"/usr2/mirlbeam", "/home/u/.local/binaries/mirlbeam", "/Opt/mirlbeam"});
    outside.answer = 1;
    EXPECT_FALSE(outside.run());
    EXPECT_EQ(outside.asked, std::vector<std::string>{"Move Mirlbeam to the Applications folder?"})
        << "a folder's name as part of another's counts as outside";
}

TEST(MoveToApplications, InstallsAndOpensTheCopyOnlyWhenAskedTo) {
    // The second button and no answer at all must do the same: no step is taken and this copy goes
    // on.
    for (std::optional<std::size_t> declined :
         {std::optional<std::size_t>(1), std::optional<std::size_t>()}) {
        Offer offer({"/home/u/Downloads/mirlbeam"});
        offer.answer = declined;
        EXPECT_FALSE(offer.run());
        EXPECT_TRUE(offer.installer.steps.empty());
    }

    Offer offer({"/home/u/Downloads/mirlbeam"});
    EXPECT_TRUE(offer.run());
    // This copy gives up its claim before the new one starts, which would otherwise find the place
    // of the single instance taken.
    EXPECT_EQ(offer.installer.steps, (std::vector<std::string>{"install", "release", "start"}));

    // An older copy goes to the trash first.
    Offer again({"/home/u/Downloads/mirlbeam"});
    fs::create_directories(again.installer.target.parent_path());
    // The mere presence of a file at the target adds the "trash" step; its content plays no part.
    std::ofstream(again.installer.target) << "old";
    EXPECT_TRUE(again.run());
    EXPECT_EQ(again.installer.steps, (std::vector<std::string>{"trash", "install", "release", "start"}));
}

TEST(MoveToApplications, ShowsEachFailureAndGoesOnFromWhereItIs) {
    struct Case {
        const char* name;
        // A pointer to one of the installer's three failure texts, so that each case names the
        // action that fails as data.
        std::optional<std::string> ScriptedInstaller::* fails;
        std::vector<std::string> steps;
    };
    std::vector<Case> cases{
        {"trash", &ScriptedInstaller::trashFails, {"trash"}},
        {"install", &ScriptedInstaller::installFails, {"trash", "install"}},
        // The copy that would not open leaves this one running, as the one copy again.
        {"start", &ScriptedInstaller::startFails, {"trash", "install", "release", "start", "claim"}},
    };
    for (const auto& one : cases) {
        Offer offer({"/home/u/Downloads/mirlbeam"});
        // An older copy is there in every case, so that the trash step is reached and can fail
        // too.
        fs::create_directories(offer.installer.target.parent_path());
        std::ofstream(offer.installer.target) << "old";
        // This sets the one text the case points to and leaves the other two empty, so the steps
        // before it succeed. For "install" that gives "trash", then "install", and nothing after
        // it.
        offer.installer.*one.fails = std::string("Could not ") + one.name + ".";
        EXPECT_FALSE(offer.run()) << one.name;
        EXPECT_EQ(offer.installer.steps, one.steps) << one.name;
        // The question was noted first and the failure after it, so the report is the last entry.
        EXPECT_EQ(offer.asked.back(),
                  std::string("Mirlbeam could not be moved.: Could not ") + one.name + ".");
    }
}

}  // namespace
}  // namespace mirl
