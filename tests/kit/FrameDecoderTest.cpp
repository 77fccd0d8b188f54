#include <gtest/gtest.h>

#include "kit/wire/FrameDecoder.h"
#include "kit/wire/Message.h"

namespace mirl {
namespace {

Bytes frame(std::uint32_t length, std::uint8_t fill = 0xAB) {
    Bytes out{std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
              std::uint8_t(length)};
    out.insert(out.end(), length, fill);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FrameDecoder, DeliversAFrameOnlyWhenItsLastByteArrives) {
    FrameDecoder decoder;
    Bytes stream = frame(3, 7);
    for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
        auto got = decoder.feed(ByteView(&stream[i], 1));
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->empty()) << "after byte " << i;
    }
    auto got = decoder.feed(ByteView(&stream.back(), 1));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<Bytes>{Bytes(3, 7)});
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameDecoder, SplitsSeveralFramesAndKeepsThePartialOne) {
    FrameDecoder decoder;
    Bytes third = frame(10, 3);
    auto got = decoder.feed(join({frame(2, 1), frame(0), Bytes(third.begin(), third.begin() + 3)}));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<Bytes>{Bytes(2, 1), Bytes{}}));
    EXPECT_EQ(decoder.buffered(), 3u);
    got = decoder.feed(Bytes(third.begin() + 3, third.end()));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<Bytes>{Bytes(10, 3)});
}

TEST(FrameDecoder, AcceptsTheLimitAndRefusesOneByteMoreAtOnce) {
    FrameDecoder atLimit;
    auto got = atLimit.feed(frame(FrameDecoder::maxFrameSize));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().size(), 33'554'432u);

    FrameDecoder over;
    Bytes header = {0x02, 0x00, 0x00, 0x01};
    auto refused = over.feed(header);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().announced, 0x2000001u);
}

TEST(FrameDecoder, ATooLargeLengthAfterAGoodFrameReturnsOnlyTheError) {
    for (bool split : {false, true}) {
        FrameDecoder decoder;
        Bytes bad = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
        Bytes good = frame(2);
        std::expected<std::vector<Bytes>, FrameDecoder::FrameTooLarge> got;
        if (split) {
            // The good frame is finished from the buffer, then the bad length follows in the same call.
            ASSERT_TRUE(decoder.feed(ByteView(good.data(), 3)));
            got = decoder.feed(join({Bytes(good.begin() + 3, good.end()), bad}));
        } else {
            got = decoder.feed(join({good, bad}));
        }
        ASSERT_FALSE(got) << split;
        EXPECT_EQ(got.error().announced, 0xFFFFFFFFu);
        EXPECT_EQ(Bytes(decoder.held().begin(), decoder.held().end()), bad);
    }
}

TEST(FrameDecoder, FramedMessageHasItsLengthInFront) {
    EXPECT_EQ(Message(msg::RequestWindowList{}).framed(), (Bytes{0, 0, 0, 1, 2}));
}

}  // namespace
}  // namespace mirl
