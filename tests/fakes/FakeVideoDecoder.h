#pragma once
// A video decoder that decodes nothing: each frame gives a BGRA picture of the size the test chose,
// grey or checkered, whose first pixel's blue byte is the frame's last byte, so that a test can tell which
// frame is on screen. Frames may be told to fail, and everything the decoder was asked is kept.
//
// Threads: whichever queue decodes; the tests run it by hand, so nothing here is locked.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/VideoDecoder.h"

namespace mirl::test {

struct FakeDecoding {
    int width = 64;
    int height = 48;
    bool configureSucceeds = true;
    /// Decoding a frame whose last byte is this fails.
    std::optional<std::uint8_t> failingTag;
    /// Frames that give no picture yet.
    bool holdPictures = false;
    /// Pictures of black and white pixels in a checkerboard, instead of grey.
    bool checkered = false;

    std::vector<std::pair<Bytes, Bytes>> configured;
    std::vector<std::uint8_t> decoded;  ///< The last byte of each frame decoded, in order.
    int flushes = 0;
    int made = 0;
};

/// Parameter sets of a real 64 x 48 stream, which parse as the sink expects; the fake decoder does
/// not read them.
inline const Bytes fakeSps = {0x67, 0x42, 0xC0, 0x0A, 0xD9, 0x04, 0x7A, 0x10, 0x00, 0x00, 0x03,
                              0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x28, 0xF1, 0x22, 0x64, 0x80};
inline const Bytes fakePps = {0x68, 0xCB, 0x83, 0xCB, 0x20};

/// One frame of the fake stream: a single NAL unit of two bytes, the second one `tag`.
inline Bytes fakeFrame(std::uint8_t tag) {
    return {0, 0, 0, 2, 0x65, tag};
}

class FakeVideoDecoder final : public platform::VideoDecoder {
  public:
    explicit FakeVideoDecoder(std::shared_ptr<FakeDecoding> state) : state_(std::move(state)) {}

    bool configure(ByteView sps, ByteView pps) override {
        state_->configured.emplace_back(Bytes(sps.begin(), sps.end()), Bytes(pps.begin(), pps.end()));
        return state_->configureSucceeds;
    }
    Decoded decode(ByteView avcc, std::uint64_t ptsMicros) override {
        std::uint8_t tag = avcc.empty() ? 0 : avcc.back();
        state_->decoded.push_back(tag);
        if (state_->failingTag == tag) return {Decoded::Status::failed, std::nullopt};
        if (state_->holdPictures) return {};
        auto picture = PixelBuffer::make(PixelFormat::bgra, state_->width, state_->height);
        if (!picture) return {Decoded::Status::failed, std::nullopt};
        auto plane = (*picture)->plane(0);
        for (int row = 0; row < plane.height; ++row)
            for (int col = 0; col < plane.width; ++col) {
                std::uint8_t level = !state_->checkered ? 0x80 : (row + col) % 2 ? 0xFF : 0x00;
                auto* pixel = plane.data + std::ptrdiff_t(row) * plane.stride + col * 4;
                std::fill_n(pixel, 3, level);
                pixel[3] = 0xFF;  // opaque, as the real decoder's pictures are
            }
        plane.data[0] = tag;
        return {Decoded::Status::picture, std::move(picture), ptsMicros};
    }
    void flush() override { ++state_->flushes; }

  private:
    std::shared_ptr<FakeDecoding> state_;
};

class FakeVideoDecoders final : public platform::VideoDecoders {
  public:
    std::shared_ptr<FakeDecoding> state = std::make_shared<FakeDecoding>();
    std::unique_ptr<platform::VideoDecoder> make() override {
        ++state->made;
        return std::make_unique<FakeVideoDecoder>(state);
    }
};

/// The tag of the picture (its first pixel's blue byte).
inline std::uint8_t tagOf(const PixelRef& picture) {
    return picture->plane(0).data[0];
}

}  // namespace mirl::test
