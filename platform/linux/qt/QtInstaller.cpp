/*
 * Copies the running program into the user's own folders, lists it with the desktop and can start
 * that copy. `install` goes in order: executable, desktop entry, icon. A failure in the first two
 * ends it with an error, and one after the copy leaves the new executable in place; a failed icon
 * is only logged. `start` launches whatever stands at `destination`, so it belongs after a
 * successful `install`.
 */
#include "platform/linux/qt/QtInstaller.h"

#include <fcntl.h>

#include <QFile>
#include <cstdlib>

#include "kit/base/Log.h"
#include "kit/base/SpawnSetup.h"
#include "kit/base/Storage.h"
#include "kit/base/Text.h"
#include "platform/linux/posix/SearchPath.h"
#include "platform/linux/qt/DesktopEntry.h"
#include "platform/linux/xdg/XdgDirs.h"
#include "platform/linux/xdg/XdgLoginItem.h"

extern char** environ;

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* appID = "com.quenbarrowfields.mirlbeam";

// One level above this program's own data folder, because desktop entries and icons lie in folders
// that programs share.
fs::path dataHome() {
    return applicationSupportFolder().parent_path();
}

std::string failure(const std::string& what, const fs::path& path, const std::string& why) {
    return what + " " + validUtf8(path.native()) + ": " + why;
}

}  // namespace

QtInstaller::QtInstaller(std::string startedAs, fs::path executable, std::string icon)
    : startedAs_(std::move(startedAs)), executable_(std::move(executable)), icon_(std::move(icon)) {}

std::vector<fs::path> QtInstaller::programFolders() {
    return {"/usr", "/opt", xdg::home() / ".local" / "bin"};
}

// Gives up to two paths, which may be equal: the one the program was called by and the one the
// kernel reports. They differ when it was started through a link. A path that cannot be found is
// left out.
std::vector<fs::path> QtInstaller::runningFrom() {
    std::vector<fs::path> places;
    std::error_code error;
    // A name with a slash is taken from the current folder: "./mirlbeam" in /tmp gives
    // /tmp/mirlbeam. A bare name was looked up on PATH, so it is looked up there again.
    if (startedAs_.find('/') != std::string::npos) {
        auto started = fs::absolute(startedAs_, error);
        if (!error) places.push_back(started.lexically_normal());
    } else if (const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): read only.
               auto found = findOnSearchPath(startedAs_, path ? path : "")) {
        places.push_back(found->lexically_normal());
    }
    auto running = fs::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(running);
    return places;
}

fs::path QtInstaller::destination() {
    return xdg::home() / ".local" / "bin" / "mirlbeam";
}

std::expected<void, std::string> QtInstaller::trash(const fs::path& item) {
    QFile file(QString::fromStdString(item.string()));
    if (!file.moveToTrash())
        return std::unexpected(failure("Could not move", item, "it cannot go to the trash."));
    log("install").info("moved {} to the trash", item.string());
    return {};
}

std::expected<void, std::string> QtInstaller::install() {
    std::error_code error;
    // Follows links to the real file, which matters for the default `/proc/self/exe`.
    auto running = fs::canonical(executable_, error);
    if (error) return std::unexpected("Could not find this program's file: " + error.message());
    auto target = destination();
    fs::create_directories(target.parent_path(), error);
    if (error) return std::unexpected(failure("Could not make", target.parent_path(), error.message()));
    // Copied beside its place and renamed, so that a half copy never stands there.
    auto part = fs::path(target.string() + ".part");
    // Overwriting lets a part file left by an interrupted run be replaced.
    fs::copy_file(running, part, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(part,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    // The mode (0755) is set before this, so the program is executable from the moment it appears.
    // The rename stays within one folder, and a running older copy keeps its own file.
    if (!error) fs::rename(part, target, error);
    if (error) {
        fs::remove(part, error);
        return std::unexpected(failure("Could not copy Mirlbeam to", target, error.message()));
    }

    auto exec = XdgLoginItem::execValue(target.native());
    if (!exec) return std::unexpected(failure("Could not list", target, "its path is not valid UTF-8."));
    auto entry = dataHome() / "applications" / (std::string(appID) + ".desktop");
    std::string contents(desktopEntryTemplate);
    // The template's own program text is swapped for the quoted path of the copy.
    contents.replace(contents.find(desktopEntryExec), desktopEntryExec.size(), *exec);
    fs::create_directories(entry.parent_path(), error);
    if (auto written = writeFileAtomically(entry, contents); !written)
        return std::unexpected(written.error());

    // The default icon path is a Qt resource, which QFile can open and the standard streams
    // cannot.
    QFile icon(QString::fromStdString(icon_));
    if (icon.open(QIODevice::ReadOnly)) {
        auto iconFile =
            dataHome() / "icons" / "hicolor" / "scalable" / "apps" / (std::string(appID) + ".svg");
        auto bytes = icon.readAll();
        fs::create_directories(iconFile.parent_path(), error);
        auto written = writeFileAtomically(
            iconFile, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!written) log("install").warn("the icon was not installed: {}", written.error());
    } else {
        log("install").warn("no icon to install at {}", icon_);
    }
    log("install").info("installed {}", target.string());
    return {};
}

std::expected<void, std::string> QtInstaller::start() {
    auto target = destination();
    // A session of its own detaches the new process from this one's terminal.
    SpawnSetup setup(POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // Keeps files and sockets open here from passing to the new process. Standard output and error
    // are still shared.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    std::string program = target.string();
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    // `posix_spawn` returns its error number rather than setting `errno`. Success means the
    // process was started, not that it goes on running.
    if (int failed = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
        failed != 0)
        return std::unexpected(failure("Could not open", target, describeError(failed)));
    log("install").info("started the installed copy, process {}", child);
    return {};
}

}  // namespace mirl::platform
