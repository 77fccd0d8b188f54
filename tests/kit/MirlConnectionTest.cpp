#include <gtest/gtest.h>

#include <cerrno>

#include "kit/link/MirlConnection.h"
#include "tests/fakes/FakeTransport.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using State = Transport::State;

class MirlConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { start(false); }

    void start(bool endsWithItsNetwork) {
        transport = std::make_shared<test::FakeTransport>();
        connection = std::make_shared<MirlConnection>(transport, queue);
        connection->onMessage = [this](const Message& m) { messages.push_back(m); };
        connection->onReady = [this] { ++readies; };
        connection->onClosed = [this](const std::optional<LinkError>& e) { closes.push_back(e); };
        connection->endsWithItsNetwork = endsWithItsNetwork;
        connection->start();
    }
    void send(const Message& m) {
        connection->send(m);
        queue.runReady();
    }

    test::ManualQueue queue;
    std::shared_ptr<test::FakeTransport> transport;
    std::shared_ptr<MirlConnection> connection;
    std::vector<Message> messages;
    std::vector<std::optional<LinkError>> closes;
    int readies = 0;
};

Bytes frames(std::initializer_list<Message> list) {
    Bytes out;
    for (const auto& m : list) {
        auto f = m.framed();
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST_F(MirlConnectionTest, StartsAndReadsInChunksOfAtMostOneMebibyte) {
    EXPECT_EQ(transport->starts, 1);
    EXPECT_EQ(transport->lastReceive, (std::pair<std::size_t, std::size_t>{1, 0x100000}));
    EXPECT_FALSE(transport->onViability) << "the path is watched only when asked for";
    transport->report(State::ready);
    EXPECT_EQ(readies, 1);
}

TEST_F(MirlConnectionTest, CountsBytesInFlightUntilEachSendCompletes) {
    send(msg::Error{Text(95, 'a')});   // 4 + 1 + 95 = 100 bytes framed
    send(msg::Error{Text(195, 'b')});  // 200 bytes framed
    ASSERT_EQ(transport->sends.size(), 2u);
    EXPECT_EQ(transport->sends[0].bytes.size(), 100u);
    EXPECT_EQ(connection->bytesInFlight(), 300);
    transport->complete(0);
    EXPECT_EQ(connection->bytesInFlight(), 200);
    transport->complete(1, LinkError::posix(EPIPE));
    EXPECT_EQ(connection->bytesInFlight(), 0);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], LinkError::posix(EPIPE));
    EXPECT_EQ(transport->cancels, 0) << "a failed send does not cancel";

    send(msg::Ping{1});
    EXPECT_EQ(transport->sends.size(), 2u) << "nothing is sent after the end";
    EXPECT_EQ(connection->bytesInFlight(), 0);
}

TEST_F(MirlConnectionTest, ReportsTheFirstEndOnly) {
    transport->report(State::failed, LinkError::posix(ECONNREFUSED));
    transport->report(State::cancelled);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0]->isRefused());
    EXPECT_EQ(transport->cancels, 0);
}

TEST_F(MirlConnectionTest, AFailedHandshakeCancelsTheTransport) {
    transport->report(State::failed, LinkError::tls("unknown psk identity"));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0]->isTls());
    EXPECT_EQ(transport->cancels, 1);
}

TEST_F(MirlConnectionTest, DeliversTheLastFramesBeforeAnOrderlyEnd) {
    ASSERT_TRUE(transport->deliver(frames({msg::Ping{7}, msg::SharingOff{}}), true));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], Message(msg::SharingOff{}));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0]) << "an orderly end has no error";
    EXPECT_EQ(transport->cancels, 1);
    EXPECT_FALSE(transport->pendingReceive);
}

TEST_F(MirlConnectionTest, DropsAPayloadThatDoesNotDecodeAndReadsOn) {
    Bytes bad = {0, 0, 0, 2, 0xEE, 0x01};
    Bytes stream = frames({msg::Ping{1}});
    stream.insert(stream.end(), bad.begin(), bad.end());
    auto tail = frames({msg::Ping{2}});
    stream.insert(stream.end(), tail.begin(), tail.end() - 2);
    ASSERT_TRUE(transport->deliver(stream));
    ASSERT_TRUE(transport->deliver(Bytes(tail.end() - 2, tail.end())));
    EXPECT_EQ(messages, (std::vector<Message>{msg::Ping{1}, msg::Ping{2}}));
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(transport->pendingReceive) << "the next read is asked for";
}

TEST_F(MirlConnectionTest, AnOversizedFrameEndsTheLinkWithoutAnotherRead) {
    ASSERT_TRUE(transport->deliver({0x02, 0x00, 0x00, 0x01}));
    EXPECT_EQ(transport->cancels, 1);
    EXPECT_FALSE(transport->pendingReceive);
    EXPECT_TRUE(closes.empty()) << "the end arrives with the cancelled state";
    transport->report(State::cancelled);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0]);
}

TEST_F(MirlConnectionTest, AReadErrorEndsTheLink) {
    ASSERT_TRUE(transport->deliver({}, false, LinkError::posix(ECONNRESET)));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], LinkError::posix(ECONNRESET));
    EXPECT_EQ(transport->cancels, 1);
}

TEST_F(MirlConnectionTest, AnUnusablePathEndsTheLinkAfterItsGrace) {
    start(true);
    ASSERT_TRUE(transport->onViability);
    transport->onViability(false);
    queue.advance(1500ms);
    transport->onViability(true);
    queue.advance(5s);
    EXPECT_TRUE(closes.empty()) << "the path came back in time";

    transport->onViability(false);
    queue.advance(1999ms);
    EXPECT_TRUE(closes.empty());
    queue.advance(1ms);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], LinkError::posix(ENETDOWN));
    EXPECT_EQ(transport->cancels, 1);
}

TEST_F(MirlConnectionTest, RemoteHostPrefersThePathAndCleansTheAddress) {
    EXPECT_FALSE(connection->remoteHost()) << "no path and no address";
    transport->dialled = HostPort{"192.168.1.9", 47800};
    EXPECT_EQ(connection->remoteHost(), "192.168.1.9");
    transport->remote = HostPort{"::FFFF:10.0.0.2", 5000};
    EXPECT_EQ(connection->remoteHost(), "10.0.0.2");

    const std::pair<const char*, const char*> cases[] = {
        {"::ffff:100.64.0.1", "100.64.0.1"},
        {"fe80::1%eth0", "fe80::1"},
        {"%%fe80::2", "fe80::2"},
        {"%", ""},
        {"host.local", "host.local"},
        {"::ffff:", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(remoteHostText(in), out) << in;
}

}  // namespace
}  // namespace mirl
