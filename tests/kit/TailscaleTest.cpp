/*
 * Tests which text counts as a tunnel address, and which addresses of real network interfaces are
 * listed. The first test runs a table of strings through isTailscaleAddress. The second builds
 * interfaces with the ip command inside a child process that has its own network namespace, so the
 * machine's own network is left alone. The child's findings reach the test as text through a pipe,
 * and the test compares that text as a whole.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kit/link/Tailscale.h"

namespace mirl {
namespace {

TEST(Tailscale, RecognisesTheTunnelsAddresses) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // For IPv4 the first number must be 100 and the second 64 to 127, so 63 and 128 mark the
    // edges. Numbers may carry a sign or leading zeros: "100.+64.-0.0" reads as 100, 64, 0, 0.
    // Spaces, missing or extra parts and trailing characters are refused. IPv6 goes by its leading
    // text, in either case: "fd7a:115c:a1e0:" passes although it is no whole address, and without
    // its last colon it fails.
    const Case cases[] = {
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"100.100.100.100", true},
        {"100.63.255.255", false},
        {"100.128.0.0", false},
        {"101.64.0.1", false},
        {"10.64.0.1", false},
        {"FD7A:115C:A1E0::1", true},
        {"fd7a:115c:a1e0:ab12:4843:cd96:6258:b240", true},
        {"fd7a:115c:a1e0:", true},
        {"fd7a:115c:a1e1::1", false},
        {"fd7a:115c:a1e0", false},
        {"fd7a::115c:a1e0:1", false},
        {"100.064.000.001", true},
        {"+100.64.0.1", true},
        {"100.+64.-0.0", true},
        {"100.64.-00.1", true},
        {"00000000100.64.0.1", true},
        {"100.64.0", false},
        {"100.64..1", false},
        {"100.64.0.1.", false},
        {".100.64.0.1", false},
        {"100.64.0.1.5", false},
        {"100.64.0.256", false},
        {"100.64.0.-1", false},
        {"100.64.0.+", false},
        {"100.64.0.-", false},
        {"100.64.0.1x", false},
        {"100.64.0.0x1", false},
        {" 100.64.0.1", false},
        {"100.64.0.1 ", false},
        {" +100.64.0.1", false},
        {" fd7a:115c:a1e0::1", false},
        {"::ffff:100.64.0.1", false},
        {"100.64.0.1%tailscale0", false},
        {"host.100.64.0", false},
        {"", false},
        {"\xD9\xA1\xD9\xA0\xD9\xA0.64.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Tailscale::isTailscaleAddress(c.text), c.accepted) << c.text;
}

/// Runs `work` in a child with a network namespace of its own and gives back what it wrote, or nothing
/// when this process may not make one.
std::optional<std::string> inOwnNetwork(std::string (*work)()) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The namespace belongs to this child and is inherited by the commands it starts. "no
        // namespace" is a reserved report that the parent looks for, so work must not return it.
        std::string report = unshare(CLONE_NEWNET) == 0 ? work() : "no namespace";
        auto written = write(out[1], report.data(), report.size());
        // _exit skips the exit handlers and the output buffers copied from the parent, which would
        // otherwise run or print twice. A short write becomes exit code 1.
        _exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    // The parent has to give up its own copy of the write end, or read would never see the end of
    // the stream.
    close(out[1]);
    std::string report;
    char buffer[256];
    // Ends on zero, which means the child closed its end, or on an error other than an interrupted
    // call, which is retried.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) report.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    // Waiting comes after draining the pipe; the other way round, a child with a report larger
    // than the pipe holds would block and never exit.
    waitpid(child, &status, 0);
    if (report == "no namespace") return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    return report;
}

TEST(Tailscale, ListsAddressesOfTunnelsThatAreUp) {
    // The lambda captures nothing, so it converts to a plain function pointer. Expectations made
    // in the child would not reach the parent's results, so trouble is returned as text and shows
    // up in the final comparison.
    auto report = inOwnNetwork([]() -> std::string {
        if (!Tailscale::addresses().empty()) return "addresses before any tunnel";
        // A tunnel with IPv4 and IPv6 addresses in and out of range; a second one that is up, and one
        // that is down; an ordinary interface with an address in range.
        const char* commands[] = {
            "ip link add tailscale0 type veth peer name peer0",
            "ip addr add 100.64.0.5/32 dev tailscale0",
            "ip addr add 10.1.2.3/32 dev tailscale0",
            "ip addr add 100.127.0.7/32 dev tailscale0",
            "ip link set tailscale0 up",
            "ip addr add fd7a:115c:a1e0::5/128 dev tailscale0 nodad",
            "ip tuntap add dev utun7 mode tun",
            "ip addr add 100.101.0.1/32 dev utun7",
            "ip link set utun7 up",
            "ip tuntap add dev utun3 mode tun",
            "ip addr add 100.100.1.1/32 dev utun3",
            "ip link add eth9 type veth peer name peer9",
            "ip addr add 100.64.0.9/32 dev eth9",
            "ip link set eth9 up",
        };
        for (const char* command : commands)
            if (std::system((std::string(command) + " 2>&1").c_str()) != 0)
                return std::string("failed: ") + command;
        std::string listed;
        for (const auto& address : Tailscale::addresses()) listed += address + "\n";
        return listed;
    });
    ASSERT_TRUE(report) << "making a network namespace needs root";
    EXPECT_EQ(*report, "100.64.0.5\n100.127.0.7\n100.101.0.1\n");
}

}  // namespace
}  // namespace mirl
