#pragma once
// A standard H.264 decoder for the tests: it takes our configuration and frames as a client would.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/wire/Records.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace mirl::test {

class Decoder {
  public:
    /// Nothing when the configuration's parameter sets do not make a decoder configuration record or the
    /// decoder refuses them.
    static std::optional<Decoder> open(const VideoConfig& config);

    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> y, cb, cr;  ///< Tightly packed; chroma at half size rounded up.
        bool fullRange = false;
        bool bt601 = false;  ///< The stream signals the BT.601 matrix.
        std::uint8_t lumaAt(int col, int row) const { return y[std::size_t(row * width + col)]; }
    };
    /// The picture of one frame; nothing when the decoder fails or gives none.
    std::optional<Picture> decode(const VideoFrame& frame);

  private:
    struct Free {
        void operator()(AVCodecContext* c) const;
        void operator()(AVFrame* f) const;
        void operator()(AVPacket* p) const;
    };
    std::unique_ptr<AVCodecContext, Free> context_;
    std::unique_ptr<AVFrame, Free> frame_;
    std::unique_ptr<AVPacket, Free> packet_;
};

}  // namespace mirl::test
