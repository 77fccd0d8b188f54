/*
 * Runs a system tool with a time limit and picks single facts out of the text it prints.
 * `runCommand` collects the output through a pipe and returns nothing on a failed launch or a
 * timeout, which callers can tell from an empty answer. The parsers take such text and look for
 * one phrase or number each, falling back to a plain default when it isn't there.
 */
#include "MirlbeamHost/privacy/AwayCommands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <regex>

#include "kit/base/Log.h"
#include "kit/base/SpawnSetup.h"
#include "kit/base/Text.h"
#include "kit/base/UniqueFd.h"

namespace mirl::away {
namespace {

/// The first group of the first match of `pattern`, as a decimal that fits an int.
std::optional<int> firstNumber(std::string_view text, const std::regex& pattern) {
    std::match_results<std::string_view::const_iterator> match;
    // An overflowing number is treated like a missing one: "delay is 99999999999" matches, but
    // `from_chars` reports it out of range and nothing is returned.
    if (!std::regex_search(text.begin(), text.end(), match, pattern) || match[1].length() == 0)
        return std::nullopt;
    int value = 0;
    auto digits = std::string_view(match[1].first, match[1].second);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> runCommand(const std::string& path, const std::vector<std::string>& arguments,
                                      Errors errors, std::chrono::milliseconds patience) {
    std::array<int, 2> ends{-1, -1};
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copies that
    // `dup2` makes for this child don't carry the flag.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);

    SpawnSetup spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, writer.get(), 1);
    if (errors == Errors::withOutput)
        posix_spawn_file_actions_adddup2(&spawn.actions, writer.get(), 2);
    else
        posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ) != 0)
        return std::nullopt;
    // The pipe reports its end only when every write end is closed. With this copy open, the loop
    // would wait out its full patience even after the tool has ended.
    writer.reset();

    std::string output;
    // Fixed once before the loop, so a tool that keeps trickling output can't extend its time.
    auto deadline = std::chrono::steady_clock::now() + patience;
    bool stuck = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd entry{reader.get(), POLLIN, 0};
        // With no whole millisecond left, `poll` is skipped and 0 stands for a timeout. A negative
        // value would make it wait forever.
        int ready = left.count() > 0 ? ::poll(&entry, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            stuck = ready == 0;
            break;
        }
        std::array<char, 4096> chunk{};
        auto got = ::read(reader.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(chunk.data(), std::size_t(got));
    }
    if (stuck) {
        log("away").warn("{} took longer than {} ms and was stopped", path, patience.count());
        ::kill(child, SIGKILL);
    }
    // Collects the child after a kill as well, or it would remain as a zombie; a signal merely
    // repeats the wait.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (stuck) return std::nullopt;
    return validUtf8(output);
}

std::optional<int> lockDelayIn(std::string_view status) {
    // Looked for first, because this answer has no number; "delay is 300" falls through to the
    // pattern and gives 300.
    if (status.find("immediate") != std::string_view::npos) return 0;
    static const std::regex delay(R"(delay is (\d+))");
    return firstNumber(status, delay);
}

int displaySleepIn(std::string_view settings) {
    static const std::regex sleep(R"(displaysleep\s+(\d+))");
    // A missing, overflowing or literal 0 all give 0, which callers read as never.
    return firstNumber(settings, sleep).value_or(0);
}

bool diskEncryptionIn(std::string_view status) {
    return status.find("FileVault is On") != std::string_view::npos;
}

bool autoRestartOffIn(std::string_view settings) {
    // One matching entry is enough, wherever it stands in the settings: "autorestart 0" matches,
    // "autorestart 1" doesn't.
    static const std::regex off(R"(autorestart\s+0)");
    return std::regex_search(settings.begin(), settings.end(), off);
}

}  // namespace mirl::away
