// A connection that asked to end with its network does so when its interface goes down, for real: the
// test runs in a network namespace of its own, with an interface that it takes down and brings back.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"

namespace mirl {
namespace {

constexpr const char* testAddress = "192.0.2.7";  // Documentation range; it exists only in the namespace.

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs `body` in a child process inside a new network namespace; its return value is the verdict.
int inOwnNetwork(int (*body)()) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(90);
        if (!sh("ip link set lo up") || !sh("ip link add mirl0 type veth peer name mirl1") ||
            !sh(std::string("ip addr add ") + testAddress + "/32 dev mirl0") || !sh("ip link set mirl1 up") ||
            !sh("ip link set mirl0 up"))
            ::_exit(91);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

int interfaceGoesDown() {
    auto secret = PairingSecret::random();
    AsioQueue host("test.host"), viewer("test.viewer");
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    std::optional<std::optional<LinkError>> closed;

    std::shared_ptr<MirlListener> listener;
    std::vector<std::shared_ptr<MirlConnection>> accepted;
    host.sync([&] {
        listener = *MirlListener::create(host, MirlConnection::listenerParameters({secret}), 0);
        listener->onConnection = [&](std::shared_ptr<Transport> t) {
            accepted.push_back(std::make_shared<MirlConnection>(t, host));
            accepted.back()->start();
        };
        listener->start();
    });
    std::shared_ptr<MirlConnection> connection;
    viewer.sync([&] {
        connection = std::make_shared<MirlConnection>(
            TlsTransport::dial(viewer, MirlConnection::parameters(secret), {testAddress, listener->port()}),
            viewer);
        connection->endsWithItsNetwork = true;
        connection->onReady = [&] {
            std::lock_guard lock(mutex);
            ready = true;
            changed.notify_all();
        };
        connection->onClosed = [&](const std::optional<LinkError>& error) {
            std::lock_guard lock(mutex);
            closed = error;
            changed.notify_all();
        };
        connection->start();
    });
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return ready; })) return 1;

    // Down and up again within the grace: the link stays.
    lock.unlock();
    sh("ip link set mirl0 down");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sh("ip link set mirl0 up");
    lock.lock();
    if (changed.wait_for(lock, std::chrono::seconds(3), [&] { return closed.has_value(); })) return 2;

    // Down for good: the link ends with "network is down" after the grace.
    lock.unlock();
    auto start = std::chrono::steady_clock::now();
    sh("ip link set mirl0 down");
    lock.lock();
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return closed.has_value(); })) return 3;
    auto waited = std::chrono::steady_clock::now() - start;
    if (!*closed || (*closed)->code != ENETDOWN) return 4;
    if (waited < std::chrono::milliseconds(1900)) return 5;
    lock.unlock();

    viewer.sync([&] { connection.reset(); });
    host.sync([&] {
        for (auto& c : accepted) c->connection().cancel();
        listener->cancel();
    });
    host.sync([&] { accepted.clear(); });
    return 0;
}

TEST(PathWatch, EndsALinkWhoseInterfaceStaysDown) {
    ASSERT_EQ(::geteuid(), 0u) << "making a network namespace needs root";
    EXPECT_EQ(inOwnNetwork(interfaceGoesDown), 0) << "1 never ready, 2 ended within the grace, 3 never "
                                                     "ended, 4 wrong error, 5 ended too soon; 9x set-up";
}

}  // namespace
}  // namespace mirl
