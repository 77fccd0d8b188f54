// The installed apps against private data and config folders of desktop entries written here, a
// real launch through GIO, and icons drawn from a private icon theme.
//
// GIO reads the XDG folders once per process, so the folders are made once for the suite, before
// anything asks GIO.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/linux/gio/GioAppDirectory.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using namespace std::chrono_literals;

// Further keys go in as whole lines, each with its own line end, and land in the main group.
std::string entry(const std::string& name, const std::string& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + more;
}

// The folders and variables belong to the suite and are in place before the first test's own
// GioAppDirectory is constructed.
class GioAppDirectoryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TempFolder>();
        const auto& root = folder_->path();
        // These become XDG_DATA_HOME and XDG_DATA_DIRS. The home folder is searched first, so of
        // the two editor entries "Editor" must win over "Old Editor".
        fs::path mine = root / "data", system = root / "system";
        writeFile(mine / "applications/editor.desktop",
                  entry("Editor", "Categories=Utility;TextEditor;\nIcon=test-editor\n"));
        writeFile(system / "applications/editor.desktop", entry("Old Editor"));
        writeFile(mine / "applications/term.desktop",
                  entry("Term", "Categories=System;TerminalEmulator;\nIcon=test-term\n"));
        writeFile(mine / "applications/helper.desktop", entry("Helper", "NoDisplay=true\n"));
        writeFile(system / "applications/files.desktop", entry("Files", "MimeType=inode/directory;\n"));
        // Makes files.desktop the default for folders, which is what the file manager lookup is
        // expected to find.
        writeFile(root / "config/mimeapps.list", "[Default Applications]\ninode/directory=files.desktop\n");
        // Runs the launch probe with the path of the report it is to write.
        writeFile(mine / "applications/probe.desktop",
                  "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + std::string(MIRL_LAUNCH_PROBE) +
                      " " + (root / "probe").string() + "\n");

        // A red square with a clear margin of 20 in 100. Drawn at 120 it covers 24 to 96, so the
        // centre at 60 is red and the point at 2 is transparent.
        writeFile(mine / "icons/hicolor/scalable/apps/test-editor.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                  "<rect x='20' y='20' width='60' height='60' fill='#ff0000'/></svg>");
        // A bitmap filled to its edges and smaller than the size asked for later, so it has to be
        // enlarged and its corner stays opaque.
        QImage term(48, 48, QImage::Format_RGBA8888);
        term.fill(QColor(0, 0, 255));
        // QImage::save does not create folders, so this has to come first.
        fs::create_directories(mine / "icons/hicolor/48x48/apps");
        term.save(QString::fromStdString((mine / "icons/hicolor/48x48/apps/test-term.png").string()));

        variables_.emplace_back(std::make_unique<test::ScopedVariable>("XDG_DATA_HOME", mine.string()));
        variables_.emplace_back(std::make_unique<test::ScopedVariable>("XDG_DATA_DIRS", system.string()));
        variables_.emplace_back(
            std::make_unique<test::ScopedVariable>("XDG_CONFIG_HOME", (root / "config").string()));
        // Points at a folder that is never made, which keeps the machine's own default
        // applications out of the tests.
        variables_.emplace_back(
            std::make_unique<test::ScopedVariable>("XDG_CONFIG_DIRS", (root / "no-config").string()));
    }
    static void TearDownTestSuite() {
        // The variables go first, while the folders they name still exist.
        variables_.clear();
        folder_.reset();
    }

    static fs::path root() { return folder_->path(); }

    GioAppDirectory apps_;
    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline std::vector<std::unique_ptr<test::ScopedVariable>> variables_;
};

TEST_F(GioAppDirectoryTest, ListsEachEntryOnceWithTheFirstFolderWinning) {
    std::map<std::string, DesktopApp> byId;
    for (auto& app : apps_.installed()) {
        EXPECT_TRUE(byId.emplace(app.id, app).second) << app.id << " twice";
    }
    // Editor, term, helper, files and probe; the second editor entry must not add a sixth.
    ASSERT_EQ(byId.size(), 5U);
    const auto& editor = byId.at("editor");
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.location, root() / "data/applications/editor.desktop");
    // The closing semicolon of the entry's list must not produce an empty third category.
    EXPECT_EQ(editor.categories, (std::vector<std::string>{"Utility", "TextEditor"}));
    EXPECT_FALSE(editor.isAgent);
    EXPECT_EQ(byId.at("term").categories, (std::vector<std::string>{"System", "TerminalEmulator"}));
    // An entry with NoDisplay is still listed, only marked.
    EXPECT_TRUE(byId.at("helper").isAgent);
    EXPECT_FALSE(byId.at("files").isAgent);

    auto found = apps_.find("term");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Term");
    EXPECT_FALSE(apps_.find("nothing-of-the-kind"));

    auto files = apps_.defaultFileManager();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->id, "files");
    EXPECT_EQ(files->location, root() / "system/applications/files.desktop");
}

TEST_F(GioAppDirectoryTest, LaunchedAppsInheritNoDescriptorSignalOrVariableOfOurs) {
    // What a careless launch would hand on: a descriptor without close-on-exec, an ignored signal
    // and a blocked one.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);

    auto launched = apps_.launch(root() / "data/applications/probe.desktop");
    // The launch is over, so the signal state is put back before an assertion can leave the test.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGPIPE, oldPipe);
    ::close(leaked);
    ASSERT_TRUE(launched) << launched.error();

    // The launched probe runs on its own, so its report is awaited for up to five seconds.
    for (int i = 0; i < 500 && !fs::exists(root() / "probe"); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(root() / "probe"));
    std::istringstream facts(readFile(root() / "probe"));
    int variables = 0;
    for (std::string line; std::getline(facts, line);) {
        if (line.starts_with("env ")) {
            ++variables;
            // For "env HOME=/root" the '=' is at 8, so four characters from position 4 give
            // "HOME".
            std::string name = line.substr(4, line.find('=') - 4);
            // GIO records what it launched; anything else must be ours, unchanged.
            if (name.starts_with("GIO_LAUNCHED_DESKTOP_FILE")) continue;
            const char* ours = std::getenv(name.c_str());
            // Compares the whole line, so a variable we do not have and one with another value
            // both fail.
            EXPECT_TRUE(ours && line == "env " + name + "=" + ours) << "added or changed: " << line;
        } else if (line.starts_with("fd ")) {
            // Only standard input, output and error may be open; "fd 3" would be one of ours.
            EXPECT_LE(std::stoi(line.substr(3)), 2) << "inherited: " << line;
        } else {
            // Whatever is neither a variable nor a descriptor reports something inherited, such as
            // a signal's state, and fails the test.
            ADD_FAILURE() << "inherited: " << line;
        }
    }
    // Without this an empty report would pass, as the loop would have checked nothing.
    EXPECT_GT(variables, 0);

    auto missing = apps_.launch(root() / "nothing.desktop");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "The app's desktop entry cannot be read.");
}

TEST_F(GioAppDirectoryTest, DrawsIconsFromTheThemeAtTheSizeAsked) {
    struct Case {
        std::string entry;
        QColor centre;
        bool cornerClear;
    };
    // The two icons cover both kinds of source, a scalable drawing and a bitmap of fixed size.
    for (const auto& [name, centre, cornerClear] :
         {Case{"editor", QColor(255, 0, 0), true}, Case{"term", QColor(0, 0, 255), false}}) {
        auto png = apps_.iconPNG(root() / "data/applications" / (name + ".desktop"), 120);
        ASSERT_TRUE(png) << name;
        QImage image = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
        ASSERT_EQ(image.size(), QSize(120, 120)) << name;
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.pixelColor(60, 60), centre) << name;
        // Tells a transparent corner from a filled one, so a background painted behind the drawing
        // would show.
        EXPECT_EQ(image.pixelColor(2, 2).alpha() == 0, cornerClear) << name;
    }
    // The helper's entry has no Icon key, so there is no picture to return.
    EXPECT_FALSE(apps_.iconPNG(root() / "data/applications/helper.desktop", 120));
}

}  // namespace
}  // namespace mirl::platform
