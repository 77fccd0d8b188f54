// A terminal of the real program on a desktop of its own, measured as an admitted device sees it over
// the real link:
//  - echo: from a typed byte's `terminalInput` to the `terminalOutput` that holds its echo, against
//    the round trip of the device's own pings, which the host answers at once; both take turns;
//  - bulk: the output of a command that prints a lot, as the device receives it, against a bare
//    reader that drains the same command on a pseudo-terminal of its own in this process;
//  - flood: the device's ping round trips while a shell prints without end, against those of the
//    idle link, for a terminal must not hold up the server's queue.
//
// It starts a desktop of its own, so it runs inside `tests/desktop/isolated` (bench/run does that).

#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/TestDesktop.h"

extern char** environ;

namespace mirl::bench {
namespace {

namespace fs = std::filesystem;
using desktop::ScriptedDevice;
using desktop::TestDesktop;

constexpr int rounds = 300;
constexpr auto gap = std::chrono::milliseconds(5);
/// Ping ids with this bit set are the device's own, which the host echoes.
constexpr std::uint32_t devicePing = 0x80000000;
constexpr Duration patience = 10s;
/// What both readers drain; 64 MiB of zero bytes.
constexpr const char* bulkCommand = "head -c 64M /dev/zero";
constexpr double mebibyte = 1024.0 * 1024.0;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// What the device has read of terminal output so far, counted from its start, message by message.
struct Reader {
    ScriptedDevice& device;
    std::uint32_t id = 0;
    std::size_t next = 0;     ///< The first message not looked at yet.
    std::uint64_t bytes = 0;  ///< Output bytes received.
    std::uint64_t skipped = 0;

    /// Waits until a piece of output holds `text`, or a ping with `ping` comes back; counts as it goes.
    bool waitFor(std::string_view text, std::optional<std::uint32_t> ping = std::nullopt,
                 Duration within = patience) {
        return device.waitUntil(
            [&](const std::vector<Message>& messages) { return scan(messages, text, ping); }, within);
    }
    /// Counts what came so far.
    void catchUp() { waitFor({}, std::nullopt, Duration::zero()); }

  private:
    bool scan(const std::vector<Message>& messages, std::string_view text,
              std::optional<std::uint32_t> ping) {
        for (; next < messages.size(); ++next) {
            const auto& message = messages[next];
            if (const auto* p = message.as<msg::Ping>(); p && ping && p->id == *ping) return ++next, true;
            if (const auto* shown = message.as<msg::TerminalShown>(); shown && shown->id == id) {
                // The window moved on past bytes that never came.
                if (shown->position > bytes + skipped) skipped = shown->position - bytes;
            } else if (const auto* piece = message.as<msg::TerminalOutput>(); piece && piece->id == id) {
                bytes += piece->data.size();
                if (!ping && !text.empty() && asText(piece->data).find(text) != std::string_view::npos)
                    return ++next, true;
            }
        }
        return false;
    }
};

struct Latencies {
    double echo, ping;
};

Latencies echoAndPing(ScriptedDevice& device, Reader& reader) {
    // The kernel's own echo, with nothing of the shell's in between.
    device.send(msg::TerminalInput{reader.id, toBytes("cat > /dev/null\n")});
    if (!reader.waitFor("/dev/null\r\n")) throw std::runtime_error("the terminal did not start cat");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> echoes, pings;
    for (int i = 0; i < rounds; ++i) {
        auto id = devicePing | std::uint32_t(i);
        auto sent = Clock::now();
        device.send(msg::Ping{id});
        if (reader.waitFor({}, id)) pings.push_back(seconds(Clock::now() - sent) * 1000);
        std::this_thread::sleep_for(gap);

        // Letters in turn, so that each echo is told from the one before.
        char letter = char('a' + i % 26);
        sent = Clock::now();
        device.send(msg::TerminalInput{reader.id, toBytes(std::string(1, letter))});
        if (reader.waitFor(std::string(1, letter))) echoes.push_back(seconds(Clock::now() - sent) * 1000);
        std::this_thread::sleep_for(gap);
        if (i % 60 == 59) {
            device.send(msg::TerminalInput{reader.id, toBytes("\n")});
            reader.waitFor("\r\n");
        }
    }
    device.send(msg::TerminalInput{reader.id, toBytes("\x04")});
    if (echoes.size() < rounds / 2 || pings.size() < rounds / 2)
        throw std::runtime_error("echoes went missing");
    return {median(echoes), median(pings)};
}

/// The median round trip of the device's pings while the terminal prints without end.
double pingsWhileFlooding(ScriptedDevice& device, Reader& reader) {
    constexpr int floodPings = 50;
    device.send(msg::TerminalInput{reader.id, toBytes("yes\n")});
    if (!reader.waitFor("y\r\ny\r\n")) throw std::runtime_error("the flood did not start");
    std::vector<double> pings;
    for (int i = 0; i < floodPings; ++i) {
        auto id = devicePing | std::uint32_t(0x10000 + i);
        auto sent = Clock::now();
        device.send(msg::Ping{id});
        if (reader.waitFor({}, id)) pings.push_back(seconds(Clock::now() - sent) * 1000);
        std::this_thread::sleep_for(4 * gap);
    }
    device.send(msg::TerminalInput{reader.id, toBytes("\x03")});
    device.send(msg::TerminalInput{reader.id, toBytes("echo flood-$((2+3))\n")});
    if (!reader.waitFor("flood-5\r\n")) throw std::runtime_error("the flood did not stop");
    if (pings.size() < floodPings / 2) throw std::runtime_error("pings went missing in the flood");
    return median(pings);
}

struct Bulk {
    double seconds;
    std::uint64_t received, skipped;
};

/// The program's terminal printing the command's output to the device.
Bulk bulkThroughTheProgram(ScriptedDevice& device, Reader& reader) {
    device.send(msg::TerminalInput{reader.id, toBytes("echo bulk-$((1+1))\n")});
    if (!reader.waitFor("bulk-2\r\n")) throw std::runtime_error("the shell did not answer");
    // The prompt after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.catchUp();
    auto before = reader.bytes;
    auto skippedBefore = reader.skipped;
    auto start = Clock::now();
    device.send(msg::TerminalInput{reader.id, toBytes(std::string(bulkCommand) + "; echo bulk-$((6*7))\n")});
    if (!reader.waitFor("bulk-42")) throw std::runtime_error("the bulk output did not end");
    return {seconds(Clock::now() - start), reader.bytes - before, reader.skipped - skippedBefore};
}

/// The same command on a pseudo-terminal of this process, read as fast as it comes.
Bulk bulkBare() {
    int master = -1, slave = -1;
    winsize size{24, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("no pty");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string command = bulkCommand;
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, command.data(), nullptr};
    auto start = Clock::now();
    pid_t child = 0;
    int failed = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(slave);
    if (failed != 0) throw std::runtime_error("could not start the bare command");
    std::vector<char> chunk(65'536);
    std::uint64_t received = 0;
    // The far side's end reads as an error on this system.
    for (ssize_t got; (got = ::read(master, chunk.data(), chunk.size())) > 0;) received += std::uint64_t(got);
    auto taken = seconds(Clock::now() - start);
    ::close(master);
    ::waitpid(child, nullptr, 0);
    return {taken, received, 0};
}

void terminals() {
    TestDesktop desktop;
    auto secret = desktop::pairEarlier(desktop);
    auto settings = fs::path(desktop.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "[General]\nallowsTerminal=true\n";
    auto device = desktop::startWithDevice(desktop, secret);

    device->send(msg::ShowTerminal{0, 0, 200, 50});
    auto shown = device->waitFor<msg::TerminalShown>();
    if (!shown) throw std::runtime_error("no terminal was shown");
    Reader reader{*device, shown->id};

    auto latency = echoAndPing(*device, reader);
    std::printf(
        "terminal echo: %.3f ms (median of %d) against the device's ping round trip of %.3f ms: %.3f ms "
        "more (goal at most 1)\n",
        latency.echo, rounds, latency.ping, latency.echo - latency.ping);

    // The fastest of three runs on either side, so that neither pays for a moment of the machine's.
    Bulk ours = bulkThroughTheProgram(*device, reader);
    for (int run = 1; run < 3; ++run) {
        auto again = bulkThroughTheProgram(*device, reader);
        if (again.seconds < ours.seconds) ours = again;
    }
    auto bare = best(3, [] {
        auto run = bulkBare();
        return run.seconds / (double(run.received) / mebibyte);
    });
    double oursSpeed = double(ours.received) / mebibyte / ours.seconds, bareSpeed = 1 / bare;
    std::printf(
        "terminal output: %.0f MiB/s at the device (%.1f MiB in %.2f s, %.1f MiB left out of the window) "
        "against %.0f MiB/s read bare from a pty: %.2f of it (goal at least 0.5)\n",
        oursSpeed, double(ours.received) / mebibyte, ours.seconds, double(ours.skipped) / mebibyte, bareSpeed,
        oursSpeed / bareSpeed);

    auto flooded = pingsWhileFlooding(*device, reader);
    std::printf(
        "ping round trip while a shell prints without end: %.3f ms (median of 50) against %.3f ms "
        "idle: %.1f times\n",
        flooded, latency.ping, flooded / latency.ping);
}

}  // namespace
}  // namespace mirl::bench

int main() {
    try {
        mirl::bench::terminals();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terminal bench: %s\n", e.what());
        return 1;
    }
}
