#pragma once
// The viewer's H.264 decoder: libavcodec with low delay, the slices of a picture on threads of its
// own, so that every frame gives its picture at once, converted to BGRA by libyuv, the lower half of a
// large picture on a second thread.
//
// Threads: one at a time, as the interface says; `decode` blocks for one frame's decoding and
// conversion. Made and destroyed on any thread.
//
// Failures: parameter sets that do not parse, a picture side above `PixelBuffer::maxSide` or more
// pixels than `maxPixels`, a frame
// the decoder reports an error for, had to conceal or could not decode a slice of, and a pixel format that
// cannot be converted all give `failed`. Nothing here throws or aborts on what a peer sends.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/base/HalfWorker.h"
#include "kit/base/PixelBuffer.h"
#include "kit/wire/H264.h"
#include "platform/VideoDecoder.h"

struct AVCodecContext;
struct AVFrame;

namespace mirl::platform::codec {

class AvcodecDecoder final : public VideoDecoder {
  public:
    /// The largest picture of H.264's highest level (139,264 macroblocks), in pixels; a larger one is
    /// refused before anything is allocated for it.
    static constexpr std::int64_t maxPixels = 139'264LL * 256;
    /// Pictures of at least this many pixels are converted in two halves at once; for smaller ones
    /// waking the second thread costs more than it saves.
    static constexpr std::int64_t splitPixels = 640LL * 480;

    AvcodecDecoder();
    ~AvcodecDecoder() override;
    AvcodecDecoder(const AvcodecDecoder&) = delete;
    AvcodecDecoder& operator=(const AvcodecDecoder&) = delete;

    bool configure(ByteView sps, ByteView pps) override;
    Decoded decode(ByteView avcc, std::uint64_t ptsMicros) override;
    void flush() override;

  private:
    struct Free {
        void operator()(AVCodecContext* c) const;
        void operator()(AVFrame* f) const;
    };
    /// The decoded frame in BGRA; nothing for a size or format that cannot be converted.
    std::optional<PixelRef> convert(const AVFrame& frame);

    std::unique_ptr<AVCodecContext, Free> context_;
    std::unique_ptr<AVFrame, Free> frame_;
    /// The stream's parameter sets, for its packets.
    H264::Format format_;
    std::optional<PixelBufferPool> pictures_;
    /// Made with the first picture large enough to split.
    std::unique_ptr<HalfWorker> lowerHalf_;
    /// The library's own way of running a picture's slices, which ours wraps.
    int (*runJobs_)(AVCodecContext*, int (*)(AVCodecContext*, void*), void*, int*, int, int) = nullptr;
    std::vector<int> jobResults_;
    /// Of the packet being decoded: a slice failed; how many slices went to `runJobs_`.
    bool sliceFailed_ = false;
    int slicesRun_ = 0;
};

class AvcodecDecoders final : public VideoDecoders {
  public:
    std::unique_ptr<VideoDecoder> make() override { return std::make_unique<AvcodecDecoder>(); }
};

}  // namespace mirl::platform::codec
