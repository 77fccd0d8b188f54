// The settings file, for real, in a temporary configuration folder and with no Qt application
// object: values survive into a fresh reader, two threads write at once, and a failed write is told.

#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/qt/QtDefaults.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

class QtDefaultsTest : public testing::Test {
  protected:
    test::TempFolder folder;
    // Members are built in order and destroyed in reverse, so the folder's path exists when the
    // variable takes it, and the variable is dropped before the folder goes.
    test::ScopedVariable config{"XDG_CONFIG_HOME", folder.path().string()};
};

TEST_F(QtDefaultsTest, KeepsValuesInTheFileUnderGeneral) {
    QtDefaults defaults;
    EXPECT_EQ(defaults.file(), folder.path() / "Mirlbeam" / "settings.ini");
    EXPECT_FALSE(defaults.boolean("sharing")) << "a Boolean never written reads false";
    EXPECT_EQ(defaults.string("name"), std::nullopt);
    EXPECT_FALSE(defaults.contains("sharing"));

    defaults.setBoolean("sharing", true);
    // The quotes, the equals sign, the semicolon and the brackets all mean something in an INI
    // file, and the apostrophe is not ASCII: the value comes back whole only if it is escaped and
    // encoded properly.
    defaults.setString("name", "Quen’s Mac = \"home\"; [x]");
    // An empty string counts as a value: the key exists and reads back as "", where a missing key
    // gives nullopt.
    defaults.setString("empty", "");
    EXPECT_TRUE(defaults.boolean("sharing"));
    EXPECT_TRUE(defaults.contains("empty"));
    EXPECT_EQ(defaults.string("empty"), "");

    // On disk as soon as the calls return, where another program finds it.
    auto text = test::readFile(defaults.file());
    EXPECT_NE(text.find("[General]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("sharing=true\n"), std::string::npos) << text;
    QtDefaults fresh;
    EXPECT_TRUE(fresh.boolean("sharing"));
    EXPECT_EQ(fresh.string("name"), "Quen’s Mac = \"home\"; [x]");

    defaults.remove("sharing");
    EXPECT_FALSE(defaults.contains("sharing"));
    EXPECT_FALSE(QSettings(QString::fromStdString(defaults.file().string()), QSettings::IniFormat)
                     .contains("sharing"));
    // A stored false and a missing key both read as false; only contains() tells them apart.
    defaults.setBoolean("sharing", false);
    EXPECT_TRUE(defaults.contains("sharing"));
    EXPECT_FALSE(defaults.boolean("sharing"));
}

TEST_F(QtDefaultsTest, KeepsEveryWriteOfTwoThreadsAtOnce) {
    constexpr int writesEach = 100;
    QtDefaults defaults;
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < writesEach; ++i) {
            // The prefixes keep the threads' keys apart, a0 to a99 and b0 to b99, while both write
            // the one key "shared". That makes 2 * 100 + 1 = 201 keys, and a lost write shows as a
            // smaller count.
            defaults.setString(prefix + std::to_string(i), std::to_string(i));
            defaults.setBoolean("shared", i % 2 == 0);
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();

    QSettings fresh(QString::fromStdString(defaults.file().string()), QSettings::IniFormat);
    EXPECT_EQ(fresh.allKeys().size(), 2 * writesEach + 1);
    for (int i = 0; i < writesEach; ++i) {
        EXPECT_EQ(fresh.value(QString("a%1").arg(i)).toString().toStdString(), std::to_string(i));
        EXPECT_EQ(fresh.value(QString("b%1").arg(i)).toString().toStdString(), std::to_string(i));
    }
    // The last round has i = 99, an odd number, so each thread's final write is false, whichever
    // of them finishes last.
    EXPECT_FALSE(fresh.value("shared").toBool()) << "both threads wrote false last";
}

TEST_F(QtDefaultsTest, LogsAWriteThatCannotReachTheDisk) {
    // With a plain file under the folder's name, the settings folder cannot be created.
    std::ofstream(folder.path() / "Mirlbeam") << "a file where the folder belongs";
    QtDefaults defaults;
    testing::internal::CaptureStderr();
    defaults.setBoolean("sharing", true);
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("could not save the setting sharing"), std::string::npos) << logged;
}

}  // namespace
}  // namespace mirl::platform
