#include "platform/linux/posix/DmCryptDiskEncryption.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/Log.h"
#include "kit/base/Storage.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;

/// Deeper stacks than this are a loop in a broken tree, not a real disk.
constexpr int deepestStack = 16;
constexpr std::string_view cryptPrefix = "CRYPT-";

struct Mount {
    std::string point;
    /// "MAJ:MIN".
    std::string device;
    std::string source;
};

/// A mount table field with its octal escapes (`\040` for a space) undone.
std::string unescaped(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        int code = 0;
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::from_chars(field.data() + i + 1, field.data() + i + 4, code, 8).ptr ==
                field.data() + i + 4) {
            text += char(code);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

/// "id parent MAJ:MIN root point options [optional fields] - type source super-options".
std::optional<Mount> parseMount(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, field;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) return std::nullopt;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (field != "-" || !(fields >> type >> source)) return std::nullopt;
    return Mount{unescaped(point), device, unescaped(source)};
}

bool holds(std::string_view point, std::string_view path) {
    if (!path.starts_with(point)) return false;
    return point.size() == path.size() || point.ends_with('/') || path[point.size()] == '/';
}

/// The mount that `path` lies on: the longest mount point that holds it, the last mounted of equals.
std::optional<Mount> mountOf(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const auto& mount : mounts)
        if (holds(mount.point, path) && (!best || mount.point.size() >= best->point.size())) best = &mount;
    if (!best) return std::nullopt;
    return *best;
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class BlockTree {
  public:
    explicit BlockTree(fs::path sys) : sys_(std::move(sys)) {}

    /// The device's folder, from its numbers; empty when unknown.
    fs::path byNumbers(const std::string& device) const { return resolved(sys_ / "dev" / "block" / device); }

    /// The device's folder, from a mount source such as "/dev/sda2" or "/dev/mapper/root".
    fs::path bySource(const std::string& source) const {
        if (!source.starts_with("/dev/")) return {};
        std::error_code error;
        fs::path device = source;
        // Names such as /dev/disk/by-uuid/... and /dev/VG/LV are links to the kernel's name.
        if (fs::is_symlink(device, error)) device = fs::canonical(device, error);
        auto name = device.filename().string();
        if (name.empty()) return {};
        if (auto folder = resolved(sys_ / "class" / "block" / name); !folder.empty()) return folder;
        // /dev/mapper/NAME carries the device-mapper name.
        for (const auto& entry : fs::directory_iterator(sys_ / "class" / "block", error))
            if (firstLine(entry.path() / "dm" / "name") == name) return resolved(entry.path());
        return {};
    }

    /// Whether the device, or one it is built on, is dm-crypt.
    bool isEncrypted(const fs::path& device, int depth = 0) const {
        if (device.empty() || depth > deepestStack) return false;
        if (firstLine(device / "dm" / "uuid").starts_with(cryptPrefix)) return true;
        std::error_code error;
        for (const auto& below : fs::directory_iterator(device / "slaves", error))
            if (isEncrypted(resolved(sys_ / "class" / "block" / below.path().filename()), depth + 1))
                return true;
        // A partition's disk.
        if (fs::exists(device / "partition", error)) return isEncrypted(device.parent_path(), depth + 1);
        return false;
    }

  private:
    static fs::path resolved(const fs::path& link) {
        std::error_code error;
        auto folder = fs::canonical(link, error);
        return error ? fs::path() : folder;
    }

    fs::path sys_;
};

}  // namespace

DmCryptDiskEncryption::DmCryptDiskEncryption(fs::path proc, fs::path sys, fs::path home)
    : proc_(std::move(proc)), sys_(std::move(sys)), home_(std::move(home)) {}

DmCryptDiskEncryption::DmCryptDiskEncryption()
    : DmCryptDiskEncryption("/proc", "/sys", [] {
          auto home = homeFolder();
          // The mount table names real folders; a home reached through a link lies where it leads.
          std::error_code error;
          auto real = fs::weakly_canonical(home, error);
          return error ? home : real;
      }()) {}

bool DmCryptDiskEncryption::restartNeedsPassword() {
    std::ifstream table(proc_ / "self" / "mountinfo");
    std::vector<Mount> mounts;
    for (std::string line; std::getline(table, line);)
        if (auto mount = parseMount(line)) mounts.push_back(std::move(*mount));
    BlockTree tree(sys_);
    std::vector<std::string> paths{"/"};
    if (home_.is_absolute()) paths.push_back(home_.lexically_normal().string());
    for (const auto& path : paths) {
        auto mount = mountOf(mounts, path);
        if (!mount) continue;
        auto device =
            mount->device.starts_with("0:") ? tree.bySource(mount->source) : tree.byNumbers(mount->device);
        if (tree.isEncrypted(device)) {
            log("away").debug("{} lies on an encrypted device", path);
            return true;
        }
    }
    return false;
}

}  // namespace mirl::platform
