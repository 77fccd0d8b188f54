/*
 * Keeps the login item as one file: switching on writes it whole, switching off deletes it, and
 * the state is read back from the file on each query, so changes made by other programs count. The
 * path is settled at construction and shared by the methods. The executable's path is escaped
 * twice on its way into the file, first as an `Exec` argument and then as a string value. Failures
 * to change the entry come back as text for the caller.
 */
#include "platform/linux/xdg/XdgLoginItem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "platform/linux/Posix.h"
#include "platform/linux/xdg/XdgDirs.h"

namespace mirl::platform {
namespace {

constexpr std::string_view entryName = "com.quenbarrowfields.mirlbeam.desktop";
constexpr std::string_view entryGroup = "[Desktop Entry]";
constexpr mode_t entryMode = 0644;
/// Characters that make a desktop entry's `Exec` argument need quotes.
constexpr std::string_view reservedInExec = " \t\n\"'\\><~|&;$*?#()`";
/// Characters that must be escaped with a backslash inside a quoted `Exec` argument.
constexpr std::string_view escapedInQuotes = "\"`$\\";

/// The value escaped as a desktop entry's string: backslash and control characters.
std::string escapedForFile(std::string_view value) {
    // Working byte by byte leaves UTF-8 intact: the bytes of a multi-byte character are all above
    // 0x7F, so none equals a character escaped here.
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string failure(std::string_view what, const std::filesystem::path& path, int code) {
    return std::string(what) + " " + path.string() + ": " + describeError(code);
}

/// Writes `contents` so that the file is either the old one or the new one in full, even if the
/// computer stops halfway.
std::expected<void, std::string> writeAtomically(const std::filesystem::path& file,
                                                 std::string_view contents) {
    // A fresh account may have no autostart folder yet. A folder that is already there is no
    // error.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected(failure("Could not create the folder", file.parent_path(), error.value()));
    return writeFileAtomically(file, contents, entryMode);
}

}  // namespace

XdgLoginItem::XdgLoginItem() : path_(xdg::configHome() / "autostart" / entryName) {}

bool XdgLoginItem::isEnabled() const {
    std::ifstream file(path_);
    // No entry, or one that cannot be opened, reads as off.
    if (!file) return false;
    bool inEntry = false;
    for (std::string line; std::getline(file, line);) {
        auto text = trimmed(line);
        if (text.starts_with('[')) {
            // Other groups may hold keys of the same name, so each header switches this on or off;
            // lines before the first header do not count.
            inEntry = text == entryGroup;
            continue;
        }
        auto equals = text.find('=');
        if (!inEntry || equals == std::string::npos) continue;
        // By the autostart rules a hidden entry counts as deleted, so a desktop can switch the
        // item off and leave the file in place.
        if (trimmed(text.substr(0, equals)) == "Hidden" && trimmed(text.substr(equals + 1)) == "true")
            return false;
    }
    return true;
}

std::expected<void, std::string> XdgLoginItem::setEnabled(bool on) {
    if (!on) {
        if (::unlink(path_.c_str()) == 0) {
            log("login").info("removed the autostart entry {}", path_.string());
        } else if (errno != ENOENT) {
            return std::unexpected(failure("Could not remove", path_, errno));
        }
        return {};
    }
    std::error_code error;
    // The link names the file of the running process, whatever the command line or the working
    // directory was.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("Could not find this program's file: " + error.message());
    auto exec = execValue(executable.native());
    if (!exec)
        return std::unexpected("This program's path is not valid UTF-8: " + validUtf8(executable.native()));

    // The file is built anew and not edited, so a `Hidden=true` that switched the old entry off is
    // gone once this is written.
    std::string contents(entryGroup);
    contents += "\nType=Application\nName=Mirlbeam\n";
    contents += "Exec=" + *exec + "\n";
    contents += "Icon=com.quenbarrowfields.mirlbeam\nX-GNOME-Autostart-enabled=true\n";
    if (auto written = writeAtomically(path_, contents); !written) return written;
    log("login").info("wrote the autostart entry {}", path_.string());
    return {};
}

std::optional<std::string> XdgLoginItem::execValue(std::string_view path) {
    // Checked first, because the steps below copy bytes as they are and would carry a broken
    // sequence into the entry.
    if (!isValidUtf8(path)) return std::nullopt;
    bool quoted = path.find_first_of(reservedInExec) != std::string_view::npos;
    std::string argument = quoted ? "\"" : "";
    for (char c : path) {
        // The path /opt/a b/$x is quoted for its space and its dollar sign gets a backslash, which
        // gives "/opt/a b/\$x". The file's own escaping then doubles that backslash, so the line
        // reads "/opt/a b/\\$x".
        if (quoted && escapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
        argument += c;
        // A field code starts with a percent sign, so a literal one is doubled.
        if (c == '%') argument += '%';
    }
    if (quoted) argument += '"';
    // Has to come last: a reader undoes the string's escapes first and the argument's quoting
    // after that, so they are applied the other way round.
    return escapedForFile(argument);
}

}  // namespace mirl::platform
