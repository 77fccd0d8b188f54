// The tunnel's app on a search path of the test's own: only an executable file counts, in any folder
// of the path.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/posix/PathTunnelApp.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;

TEST(PathTunnelApp, FindsAnExecutableOnTheSearchPath) {
    test::TempFolder folder;
    for (const char* name : {"plain", "folder", "app", "empty"}) fs::create_directory(folder / name);
    std::ofstream(folder / "plain" / "tailscale") << "#!/bin/sh\n";
    fs::create_directory(folder / "folder" / "tailscale");
    std::ofstream(folder / "app" / "tailscale") << "#!/bin/sh\n";
    fs::permissions(folder / "app" / "tailscale", fs::perms::owner_all);

    auto in = [&](std::initializer_list<const char*> names) {
        std::string path;
        for (const char* name : names) path += (path.empty() ? "" : ":") + (folder / name).string();
        return path;
    };
    EXPECT_FALSE(hasTailscaleApp(in({"plain", "folder", "empty"}))) << "not executable, or not a file";
    EXPECT_TRUE(hasTailscaleApp(in({"empty", "plain", "app"})));
    EXPECT_TRUE(hasTailscaleApp("::" + in({"app"}) + ":"));
    EXPECT_FALSE(hasTailscaleApp(""));
}

}  // namespace
}  // namespace mirl::platform
