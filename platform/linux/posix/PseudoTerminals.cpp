#include "platform/linux/posix/PseudoTerminals.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace mirl::platform {
namespace {

/// What a descriptor of the master side links to: the multiplexer, under either of its names.
bool isMaster(std::string_view target) {
    return target == "/dev/ptmx" || target == "/dev/pts/ptmx";
}

enum class Holding : std::uint8_t { no, yes, gone };

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

Holding holding(std::int32_t pid) {
    if (pid <= 0) return Holding::no;
    // Read with plain calls: every key asks this of the shared app, whose descriptors may be many.
    const auto path = "/proc/" + std::to_string(pid) + "/fd";
    std::unique_ptr<DIR, DirectoryCloser> descriptors(::opendir(path.c_str()));
    if (!descriptors) return errno == ENOENT ? Holding::gone : Holding::yes;
    std::array<char, 64> target{};
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own, which is all it needs.
    while (const dirent* entry = ::readdir(descriptors.get())) {
        if (entry->d_name[0] == '.') continue;
        // A descriptor closed meanwhile reads as no link, which is not a master.
        auto length = ::readlinkat(::dirfd(descriptors.get()), entry->d_name, target.data(), target.size());
        if (length > 0 && isMaster(std::string_view(target.data(), std::size_t(length)))) return Holding::yes;
    }
    return Holding::no;
}

/// The parent named in a process's stat line, after its name, which may hold spaces and brackets.
std::optional<std::int32_t> parentOf(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto nameEnd = line.rfind(')');
    // ") S 1234 ...": the state, then the parent.
    if (nameEnd == std::string::npos || nameEnd + 4 >= line.size()) return std::nullopt;
    const char* first = line.data() + nameEnd + 4;
    std::int32_t parent = 0;
    auto [end, failed] = std::from_chars(first, line.data() + line.size(), parent);
    if (failed != std::errc{}) return std::nullopt;
    return parent;
}

}  // namespace

bool holdsPseudoTerminal(std::int32_t pid) {
    // An app whose process is not in this system's procfs (one of another machine, or of a
    // container) cannot be looked into either.
    return holding(pid) != Holding::no;
}

/// Which process started which, as procfs tells it now.
std::shared_ptr<const ShellProbe::Tree> ShellProbe::readTree() {
    auto children = std::make_shared<Tree>();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::int32_t pid = 0;
        const auto name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
        // A process that ended meanwhile has no stat to read, and no children to count.
        if (auto parent = parentOf(entry.path() / "stat")) (*children)[*parent].push_back(pid);
    }
    return children;
}

ShellProbe::ShellProbe() : reader_([this](const std::stop_token& stop) { refresh(stop); }) {}

ShellProbe::~ShellProbe() = default;

std::shared_ptr<const ShellProbe::Tree> ShellProbe::tree() {
    std::unique_lock lock(mutex_);
    if (!tree_) {
        tree_ = readTree();
        readAt_ = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - readAt_ >= treeLifetime && !isWanted_) {
        isWanted_ = true;
        wanted_.notify_one();
    }
    return tree_;
}

void ShellProbe::refresh(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (wanted_.wait(lock, stop, [this] { return isWanted_; })) {
        lock.unlock();
        auto fresh = readTree();
        lock.lock();
        tree_ = std::move(fresh);
        readAt_ = std::chrono::steady_clock::now();
        isWanted_ = false;
    }
}

bool ShellProbe::givesShell(std::int32_t pid, const std::function<bool(std::int32_t)>& isAppOfItsOwn) {
    if (pid <= 0) return false;
    if (holdsPseudoTerminal(pid)) return true;
    TimePoint now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (auto known = helpers_.find(pid); known != helpers_.end() && now - known->second.at < treeLifetime)
            return known->second.hold;
    }
    bool hold = helpersHold(pid, isAppOfItsOwn);
    std::lock_guard lock(mutex_);
    std::erase_if(helpers_, [&](const auto& entry) { return now - entry.second.at >= treeLifetime; });
    helpers_[pid] = {now, hold};
    return hold;
}

bool ShellProbe::helpersHold(std::int32_t pid, const std::function<bool(std::int32_t)>& isAppOfItsOwn) {
    auto children = tree();
    // Each helper with the way down to it, so that an app of its own on that way can be found.
    struct Step {
        std::int32_t pid;
        std::vector<std::int32_t> way;
    };
    std::vector<Step> waiting{{pid, {}}};
    // A process met twice (its pid reused while the record was read) is looked at once.
    std::unordered_set<std::int32_t> seen{pid};
    while (!waiting.empty()) {
        Step step = std::move(waiting.back());
        waiting.pop_back();
        auto found = children->find(step.pid);
        if (found == children->end()) continue;
        for (auto child : found->second) {
            if (!seen.insert(child).second) continue;
            auto way = step.way;
            way.push_back(child);
            // A helper that ended meanwhile holds nothing.
            if (holding(child) == Holding::yes && std::ranges::none_of(way, isAppOfItsOwn)) return true;
            waiting.push_back({child, std::move(way)});
        }
    }
    return false;
}

}  // namespace mirl::platform
