#include "platform/linux/codec/AvcodecDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "platform/linux/codec/AvcodecSamples.h"

namespace mirl::platform::codec {
namespace {

using Status = VideoDecoder::Decoded::Status;

/// The matrix for the colours the stream signals; BT.601 limited range, as our encoder writes it,
/// when it signals nothing.
const libyuv::YuvConstants* matrixFor(const AVFrame& frame) {
    bool full = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P ||
                frame.format == AV_PIX_FMT_YUVJ422P || frame.format == AV_PIX_FMT_YUVJ444P;
    bool bt709 = frame.colorspace == AVCOL_SPC_BT709;
    if (bt709) return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

using Converter = int (*)(const std::uint8_t*, int, const std::uint8_t*, int, const std::uint8_t*, int,
                          std::uint8_t*, int, const libyuv::YuvConstants*, int, int);

Converter converterFor(int format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            return libyuv::I420ToARGBMatrix;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            return libyuv::I422ToARGBMatrix;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            return libyuv::I444ToARGBMatrix;
        default:
            return nullptr;
    }
}

/// Slice threads, which add no delay, unlike frame threads that hold each picture back by a frame a
/// thread. As many as the host's encoder cuts a picture into at most, so that all go at once.
constexpr int sliceThreads = 8;

/// How many of a packet's `slices` the library hands to `execute`: it decodes them in batches of
/// `sliceThreads`, and a batch of one on its own.
int slicesRunTogether(int slices) {
    return slices - (slices % sliceThreads == 1 ? 1 : 0);
}

/// The number of slices among the packet's NAL units; nothing when one of them is no unit a picture
/// of ours holds, such as one whose forbidden bit is set, which the library would skip unreported.
std::optional<int> sliceCount(const std::vector<ByteView>& units) {
    constexpr std::uint8_t forbiddenBit = 0x80, typeBits = 0x1f;
    enum : std::uint8_t { slice = 1, idrSlice = 5, sei = 6, sps = 7, pps = 8, delimiter = 9, filler = 12 };
    int slices = 0;
    for (ByteView unit : units) {
        if (unit.empty() || (unit[0] & forbiddenBit)) return std::nullopt;
        switch (unit[0] & typeBits) {
            case slice:
            case idrSlice:
                ++slices;
                break;
            case sei:
            case sps:
            case pps:
            case delimiter:
            case filler:
                break;
            default:
                return std::nullopt;
        }
    }
    return slices;
}

bool usableSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= PixelBuffer::maxSide && height <= PixelBuffer::maxSide &&
           std::int64_t(width) * height <= AvcodecDecoder::maxPixels;
}

}  // namespace

void AvcodecDecoder::Free::operator()(AVCodecContext* c) const {
    avcodec_free_context(&c);
}
void AvcodecDecoder::Free::operator()(AVFrame* f) const {
    av_frame_free(&f);
}

AvcodecDecoder::AvcodecDecoder() : frame_(av_frame_alloc()) {
    // The library's own lines about a damaged stream would flood standard error with every bad frame a
    // host sends; the failure comes back as a value instead, and the sink logs what it does about it.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

AvcodecDecoder::~AvcodecDecoder() = default;

bool AvcodecDecoder::configure(ByteView sps, ByteView pps) {
    context_.reset();
    auto format = H264::formatDescription(sps, pps);
    auto size = format ? H264::pictureSize(*format) : std::nullopt;
    auto record = format ? format->avcDecoderConfiguration() : std::nullopt;
    if (!record || !size || !usableSize(size->first, size->second) || !frame_) return false;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, Free> context(avcodec_alloc_context3(codec));
    if (!context) return false;
    auto* c = context.get();
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) return false;
    std::memcpy(c->extradata, record->data(), record->size());
    c->extradata_size = int(record->size());
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = sliceThreads;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // A picture the decoder had to patch up is reported, not shown: the sink then asks for a key frame.
    c->err_recognition = AV_EF_EXPLODE;
    // Also bounds pictures that parameter sets inside the stream announce later.
    c->max_pixels = maxPixels;
    c->pkt_timebase = {1, H264::ptsPerSecond};
    if (avcodec_open2(c, codec, nullptr) < 0) return false;
    // With slice threads the library neither reports nor conceals a slice that it could not decode,
    // or whose header it could not read and skipped: the damage would stay on screen until the next
    // key frame, which nobody would ask for. It lets its caller run the slices' jobs; ours runs them
    // its way, and counts them and keeps what each one answered.
    runJobs_ = c->execute;
    c->opaque = this;
    c->execute = [](AVCodecContext* decoder, int (*job)(AVCodecContext*, void*), void* jobs, int* results,
                    int count, int jobSize) {
        auto* self = static_cast<AvcodecDecoder*>(decoder->opaque);
        self->slicesRun_ += count;
        self->jobResults_.assign(std::size_t(std::max(count, 0)), 0);
        int status = self->runJobs_(decoder, job, jobs, self->jobResults_.data(), count, jobSize);
        for (int i = 0; i < count; ++i) {
            if (self->jobResults_[std::size_t(i)] < 0) self->sliceFailed_ = true;
            if (results) results[i] = self->jobResults_[std::size_t(i)];
        }
        return status;
    };
    context_ = std::move(context);
    format_ = std::move(*format);
    return true;
}

VideoDecoder::Decoded AvcodecDecoder::decode(ByteView avcc, std::uint64_t ptsMicros) {
    if (!context_) return {Status::failed, std::nullopt};
    auto packet = H264::sampleBuffer(avcc, format_, ptsMicros);
    if (!packet) return {Status::failed, std::nullopt};
    auto units = H264::nalUnits(avcc);
    auto slices = units ? sliceCount(*units) : std::nullopt;
    if (!slices) return {Status::failed, std::nullopt};
    sliceFailed_ = false;
    slicesRun_ = 0;
    // Known once the packet has gone in: its slices are decoded as it is sent.
    auto slicesWentWrong = [&] { return sliceFailed_ || slicesRun_ != slicesRunTogether(*slices); };
    int sent = avcodec_send_packet(context_.get(), packet->get());
    packet->reset();
    if (sent < 0 && sent != AVERROR(EAGAIN)) return {Status::failed, std::nullopt};

    Decoded newest{Status::nothingYet, std::nullopt};
    for (;;) {
        int received = avcodec_receive_frame(context_.get(), frame_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) return {Status::failed, std::nullopt};
        const AVFrame& f = *frame_;
        // The packet's time, which the decoder carries on to its picture.
        auto pts = f.pts != AV_NOPTS_VALUE && f.pts > 0 ? std::uint64_t(f.pts) : 0;
        lag::stamp("decoded", pts);
        bool damaged =
            slicesWentWrong() || f.decode_error_flags != 0 || (f.flags & AV_FRAME_FLAG_CORRUPT) != 0;
        auto picture = damaged ? std::nullopt : convert(f);
        av_frame_unref(frame_.get());
        if (!picture) return {Status::failed, std::nullopt};
        lag::stamp("to rgb", pts);
        newest = {Status::picture, std::move(picture), pts};
    }
    // A picture with a slice that failed may also be held back, to come out damaged later.
    if (slicesWentWrong()) return {Status::failed, std::nullopt};
    return newest;
}

void AvcodecDecoder::flush() {
    if (context_) avcodec_flush_buffers(context_.get());
}

std::optional<PixelRef> AvcodecDecoder::convert(const AVFrame& frame) {
    auto converter = converterFor(frame.format);
    if (!converter || !usableSize(frame.width, frame.height)) {
        log("decoder").warn("cannot show a {} x {} picture of format {}", frame.width, frame.height,
                            frame.format);
        return std::nullopt;
    }
    if (!pictures_ || pictures_->width() != frame.width || pictures_->height() != frame.height) {
        pictures_ = PixelBufferPool::make(PixelFormat::bgra, frame.width, frame.height);
        if (!pictures_) return std::nullopt;
    }
    auto picture = pictures_->take();
    if (!picture) return std::nullopt;
    auto out = (*picture)->plane(0);
    const auto* matrix = matrixFor(frame);
    // Chroma rows are halved in 4:2:0 only; a split on an even row keeps each half's rows whole.
    const int chromaShift = converter == libyuv::I420ToARGBMatrix ? 1 : 0;
    auto rows = [&](int top, int count) {
        return converter(frame.data[0] + std::ptrdiff_t(top) * frame.linesize[0], frame.linesize[0],
                         frame.data[1] + std::ptrdiff_t(top >> chromaShift) * frame.linesize[1],
                         frame.linesize[1],
                         frame.data[2] + std::ptrdiff_t(top >> chromaShift) * frame.linesize[2],
                         frame.linesize[2], out.data + std::ptrdiff_t(top) * out.stride, int(out.stride),
                         matrix, frame.width, count) == 0;
    };
    if (std::int64_t(frame.width) * frame.height < splitPixels) {
        if (!rows(0, frame.height)) return std::nullopt;
        return picture;
    }
    if (!lowerHalf_) lowerHalf_ = std::make_unique<HalfWorker>();
    const int middle = frame.height / 4 * 2;
    bool upper = false, lower = false;
    lowerHalf_->split([&] { upper = rows(0, middle); }, [&] { lower = rows(middle, frame.height - middle); });
    if (!upper || !lower) return std::nullopt;
    return picture;
}

}  // namespace mirl::platform::codec
