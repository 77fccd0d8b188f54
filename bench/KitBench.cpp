// Speed of the shared protocol code, each figure against a floor measured in the same run:
//  - splitting frames: time per byte for streams of tiny and large frames of several sizes, against the
//    smallest run, so that a figure near 1 means the cost is linear in the bytes fed;
//  - the link: 100 kB video frames across a loopback connection, against a bare TLS stream with the
//    same cipher suite between two blocking sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"
#include "kit/wire/FrameDecoder.h"

namespace mirl {
namespace {

using bench::best;
using bench::Clock;
using bench::seconds;

// Each frame is a 4-byte length, then the payload. Only whole frames are added, so the result can
// run past `totalBytes` by less than one frame: 256 KiB with a payload of 1 gives 52,429 frames of
// 5 bytes, 262,145 bytes in all.
Bytes stream(std::size_t totalBytes, std::size_t payloadBytes) {
    Bytes out;
    // The last frame starts below `totalBytes`, so this room also covers its overshoot and the
    // buffer never has to grow.
    out.reserve(totalBytes + payloadBytes + 4);
    while (out.size() < totalBytes) {
        auto n = std::uint32_t(payloadBytes);
        // The length goes most significant byte first and counts the payload without these four
        // bytes: a payload of 1 is written 0, 0, 0, 1.
        out.insert(out.end(),
                   {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
        out.insert(out.end(), payloadBytes, 0x42);
    }
    return out;
}

/// Seconds per MiB for feeding `bytes` in pieces of `piece` bytes.
double splitCost(const Bytes& bytes, std::size_t piece) {
    // A new decoder for each run, so that no run starts with bytes or buffers left by the one
    // before.
    return best(5, [&] {
        FrameDecoder decoder;
        std::size_t frames = 0;
        auto start = Clock::now();
        // The last piece is cut to what is left. 16 MiB of 100 kB frames is really 168 frames,
        // 16,800,672 bytes, which 64 KiB reads take in 256 full pieces and one of 23,456 bytes.
        for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
            auto got = decoder.feed(ByteView(bytes).subspan(pos, std::min(piece, bytes.size() - pos)));
            frames += got->size();
        }
        auto elapsed = seconds(Clock::now() - start);
        // Keeps a run that split nothing from passing as a very fast one; it stands after the
        // clock is read, so it costs the figure nothing.
        if (frames == 0) std::abort();
        return elapsed / (double(bytes.size()) / (1 << 20));
    });
}

void benchSplitting() {
    std::printf("Splitting frames (time per MiB, against 256 KiB of 5-byte frames in one read)\n");
    std::printf("  %-44s %10s %8s\n", "stream", "ms/MiB", "ratio");
    // Measured just as the first case below is, so how far that row strays from 1 shows the noise
    // of the run.
    double floor = splitCost(stream(256 << 10, 1), 256 << 10);
    struct Case {
        const char* name;
        std::size_t total, payload, piece;
    };
    // The 4 taken off the last payload is the length prefix: prefix and payload make exactly 32
    // MiB, so `stream` stops after a single frame, which the decoder must gather over 32 reads.
    const Case cases[] = {
        {"256 KiB of 5-byte frames, one read", 256 << 10, 1, 256 << 10},
        {"1 MiB of 5-byte frames, one read", 1 << 20, 1, 1 << 20},
        {"4 MiB of 5-byte frames, one read", 4 << 20, 1, 4 << 20},
        {"16 MiB of 5-byte frames, one read", 16 << 20, 1, 16 << 20},
        {"1 MiB of 5-byte frames, 1-byte reads", 1 << 20, 1, 1},
        {"16 MiB of 100 kB frames, 64 KiB reads", 16 << 20, 100'000, 64 << 10},
        {"32 MiB in one frame, 1 MiB reads", 32 << 20, (32 << 20) - 4, 1 << 20},
    };
    for (const auto& c : cases) {
        double cost = splitCost(stream(c.total, c.payload), c.piece);
        std::printf("  %-44s %10.3f %8.2f\n", c.name, cost * 1e3, cost / floor);
    }
}

// --- The link --------------------------------------------------------------------------------------

constexpr std::size_t videoFrameBytes = 100'000;
constexpr int framesPerRun = 2000;

/// Megabytes per second of 100 kB frames through a listener and a client of our own.
double mirlConnectionRate() {
    auto secret = PairingSecret::random();
    AsioQueue hostQueue("bench.host"), clientQueue("bench.client");
    std::shared_ptr<MirlListener> listener;
    std::vector<std::shared_ptr<MirlConnection>> accepted;
    std::mutex mutex;
    std::condition_variable changed;
    int received = 0;
    bool ready = false;

    hostQueue.sync([&] {
        // Port 0 lets the system choose a free one. The client asks the listener for it when
        // dialling, so this block has to be done first.
        listener = *MirlListener::create(hostQueue, MirlConnection::listenerParameters({secret}), 0);
        listener->onConnection = [&](std::shared_ptr<Transport> transport) {
            auto connection = std::make_shared<MirlConnection>(transport, hostQueue);
            // Set before `start`, so that no message can arrive without a handler.
            connection->onMessage = [&](const Message& m) {
                if (!m.is<msg::VideoFrame>()) return;
                std::lock_guard lock(mutex);
                // Only the last frame wakes the waiting thread; waking it for each one would add
                // to the cost being measured.
                if (++received == framesPerRun) changed.notify_all();
            };
            // Holds the connection beyond this callback, whose own pointer ends with it.
            accepted.push_back(connection);
            connection->start();
        };
        listener->start();
    });
    std::shared_ptr<MirlConnection> client;
    clientQueue.sync([&] {
        client = std::make_shared<MirlConnection>(
            TlsTransport::dial(clientQueue, MirlConnection::parameters(secret),
                               {"127.0.0.1", listener->port()}),
            clientQueue);
        client->onReady = [&] {
            std::lock_guard lock(mutex);
            ready = true;
            changed.notify_all();
        };
        client->start();
    });
    {
        std::unique_lock lock(mutex);
        // Waiting here keeps dialling and the handshake out of the measured time.
        changed.wait(lock, [&] { return ready; });
    }
    Message frame = msg::VideoFrame{{1, false, Bytes(videoFrameBytes - 14, 0x17)}};
    auto start = Clock::now();
    // Sent as a video sender would: never more than a few frames waiting on the connection.
    for (int i = 0; i < framesPerRun; ++i) {
        // The count is read on the client's queue. Below 800,000 bytes the next frame goes out, so
        // the backlog can reach nearly nine frames; otherwise the sender looks again after 50
        // microseconds.
        while (true) {
            std::int64_t waiting = 0;
            clientQueue.sync([&] { waiting = client->bytesInFlight(); });
            if (waiting < std::int64_t(8 * videoFrameBytes)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        client->send(frame);
    }
    {
        std::unique_lock lock(mutex);
        // The clock stops when the host has the last frame, not when the last `send` returns, so
        // bytes still waiting then are paid for.
        changed.wait(lock, [&] { return received == framesPerRun; });
    }
    double elapsed = seconds(Clock::now() - start);
    // The callbacks refer to locals of this function, so both ends are cancelled and then let go,
    // each on its own queue, before it returns.
    clientQueue.sync([&] { client->connection().cancel(); });
    hostQueue.sync([&] {
        for (auto& c : accepted) c->connection().cancel();
        listener->cancel();
    });
    clientQueue.sync([&] { client.reset(); });
    hostQueue.sync([&] { accepted.clear(); });
    return double(framesPerRun) * double(videoFrameBytes) / elapsed / 1e6;
}

/// The same bytes through two blocking sockets with plain OpenSSL calls and nothing else.
double bareTlsRate() {
    auto secret = PairingSecret::random();
    TlsContext context({secret});
    // `sin_port` stays 0, so the system picks the port, and `getsockname` writes it back into
    // `address` for the connect below. Listening starts before the reader thread does, so the
    // connect may come ahead of the accept.
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(server, 1);
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);

    const std::size_t total = std::size_t(framesPerRun) * videoFrameBytes;
    // A thread of its own, because the sockets block: `SSL_accept` and `SSL_connect` each wait for
    // the other's handshake messages.
    auto reader = std::async(std::launch::async, [&] {
        int fd = ::accept(server, nullptr, nullptr);
        SSL* ssl = SSL_new(context.native());
        SSL_set_fd(ssl, fd);
        SSL_accept(ssl);
        std::vector<std::uint8_t> buffer(1 << 20);
        std::size_t got = 0;
        while (got < total) {
            int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
            if (n <= 0) break;
            got += std::size_t(n);
        }
        SSL_free(ssl);
        ::close(fd);
        return got;
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Without this, Nagle's algorithm could hold back the short tail of a write until earlier data
    // is acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(context.native());
    SSL_set_fd(ssl, fd);
    SSL_connect(ssl);
    std::vector<std::uint8_t> frame(videoFrameBytes, 0x17);
    auto start = Clock::now();
    for (int i = 0; i < framesPerRun; ++i) {
        // The shared context allows partial writes, so each frame is written until all of it is out.
        for (std::size_t done = 0; done < frame.size();) {
            int n = SSL_write(ssl, frame.data() + done, int(frame.size() - done));
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
    // Waits until the reader has counted the bytes, so the time ends at the receiver, as in
    // `mirlConnectionRate`.
    std::size_t got = reader.get();
    double elapsed = seconds(Clock::now() - start);
    SSL_free(ssl);
    ::close(fd);
    ::close(server);
    if (got != total) std::fprintf(stderr, "bare TLS moved only %zu bytes\n", got);
    return double(total) / elapsed / 1e6;
}

void benchLink() {
    std::printf(
        "\nThe link: 100 kB video frames over loopback, against a bare TLS stream of the same suite\n");
    // `best` keeps the smallest result, but here the largest rate is wanted, hence the two sign
    // changes: 900, 1000 and 950 MB/s become -1000, then 1000.
    double bare = best(3, [] { return -bareTlsRate(); }) * -1;
    double mirl = best(3, [] { return -mirlConnectionRate(); }) * -1;
    std::printf("  %-44s %10s %8s\n", "stream", "MB/s", "ratio");
    std::printf("  %-44s %10.0f %8.2f\n", "bare TLS (floor)", bare, 1.0);
    std::printf("  %-44s %10.0f %8.2f   goal >= 0.70\n", "MirlConnection", mirl, mirl / bare);
}

}  // namespace
}  // namespace mirl

int main() {
    // Line buffering shows each row as soon as it is measured, even when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    mirl::benchSplitting();
    mirl::benchLink();
}
