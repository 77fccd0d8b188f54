#include "MirlbeamHost/picture/X264Session.h"

#include <x264.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "kit/base/Log.h"
#include "kit/wire/H264.h"

namespace mirl {
namespace {

constexpr const char* preset = "superfast";
constexpr const char* tune = "zerolatency";
constexpr const char* profile = "high";
/// Each slice of a picture is encoded on a thread of its own, and the viewer decodes them at once:
/// more slices make a picture come out sooner. Every slice also starts its prediction afresh, which
/// costs bits: slices of fewer rows of macroblocks than this left a 1280x800 page scrolling on a
/// 2 Mbit/s link 1.5 s behind, where four slices keep it within a quarter of a second.
constexpr int rowsPerSlice = 12;
constexpr int fewestSlices = 4;
constexpr int mostSlices = 8;  ///< The viewer decodes up to this many at once.

int slicesFor(int height) {
    constexpr int macroblock = 16;
    return std::clamp((height + macroblock - 1) / macroblock / rowsPerSlice, fewestSlices, mostSlices);
}

/// What the rate control counts on.
constexpr std::uint32_t expectedFramesPerSecond = 60;
constexpr int longestKeyframeInterval = 600;  ///< frames
constexpr int bitsPerKilobit = 1000;
/// The rate cap is also the buffer: one second of it.
constexpr int bufferSeconds = 1;

/// Settings measured on scrolling and typed text. Without `umh` fast scrolling falls apart; plain
/// average-bitrate control spent thirty times as much on typing.
constexpr std::pair<const char*, const char*> tunedOptions[] = {
    {"crf", "23"},    {"aq-mode", "0"}, {"psy", "0"},      {"cabac", "0"},
    {"weightp", "0"}, {"me", "umh"},    {"merange", "64"}, {"scenecut", "0"},
};
/// A picture encoded again to sharpen is held to this quantizer, not to the constant quality, so that
/// every pass over the same picture aims at the same result: the passes converge on it, and once there
/// they cost next to nothing. Under the constant quality a pass over an unchanged picture finds little
/// left to code and goes finer than the one before, so a still page never settles: a slow link spent
/// itself for seconds on ever finer passes and still fell short of where a free link had got. 19 keeps
/// a still page on a free link as sharp as those passes had made it (39 to 41 dB on a page of text).
constexpr int sharpeningQuantizer = 19;
/// The cap while a picture is encoded again to sharpen, so high that the quantizer bounds it rather
/// than the link: its size is for the link's hold to pace. Under the link's own cap a still page on a
/// slow link stays a smear for good (14 dB of 38 on 2 Mbit/s), each pass mending only what a sixtieth
/// of a second of the cap allows. The buffer fills by a picture's share after each picture, so the
/// first picture encoded to sharpen after new ones still finds the link's buffer and mends little, and
/// each pass after it mends a share of the page: the page sharpens in steps that the link carries.
constexpr int sharpeningKilobits = 100'000;

// Colour signalling, as H.264's tables number them.
constexpr int primariesBt709 = 1;  ///< Also those of sRGB.
constexpr int transferSrgb = 13;   ///< IEC 61966-2-1.
constexpr int matrixBt601 = 6;     ///< SMPTE 170M.
constexpr int limitedRange = 0;

/// x264's errors are worth a line; its warnings (a buffer that ran short on a slow link) come often and
/// tell nothing that needs doing.
__attribute__((format(printf, 3, 0))) void logMessage(void*, int level, const char* format,
                                                      va_list arguments) {
    char text[512];
    // The format is x264's own, never text from outside.
    std::vsnprintf(text, sizeof text, format, arguments);
    auto& logger = log("encoder");
    if (level <= X264_LOG_ERROR)
        logger.error("x264: {}", text);
    else
        logger.debug("x264: {}", text);
}

int kilobits(std::int64_t bitsPerSecond) {
    return int(std::clamp<std::int64_t>(bitsPerSecond / bitsPerKilobit, 1, INT32_MAX));
}

/// Sets constraint_set4 and constraint_set5 in a High profile's sequence parameter set (one NAL unit
/// behind its length), which x264 leaves clear: its pictures are progressive frames and it writes no B
/// slices, which is what those two flags promise. The flags share a byte with the other constraints,
/// between the profile and the level, neither of which is ever 0, so setting them can neither need
/// nor spoil a byte that keeps start codes out.
void signalConstrainedHigh(x264_nal_t& sps) {
    constexpr std::uint8_t highProfile = 100;
    constexpr std::uint8_t constraintSet4 = 0x08, constraintSet5 = 0x04;
    constexpr std::size_t profileAt = H264::nalLengthBytes + 1, constraintsAt = profileAt + 1;
    if (sps.i_payload <= int(constraintsAt + 1) || sps.p_payload[profileAt] != highProfile) return;
    sps.p_payload[constraintsAt] |= constraintSet4 | constraintSet5;
}

}  // namespace

void X264Session::Close::operator()(x264_t* encoder) const {
    x264_encoder_close(encoder);
}

X264Session::X264Session(std::unique_ptr<x264_t, Close> encoder, int width, int height, int capKilobits)
    : encoder_(std::move(encoder)), width_(width), height_(height), capKilobits_(capKilobits) {}

std::expected<X264Session, std::string> X264Session::open(int width, int height, std::int64_t bitsPerSecond) {
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
        return std::unexpected("a picture of 4:2:0 needs even sides of at least 2 pixels");
    x264_param_t param;
    if (x264_param_default_preset(&param, preset, tune) < 0) return std::unexpected("unknown preset");
    param.pf_log = logMessage;
    param.i_log_level = X264_LOG_WARNING;
    param.i_threads = slicesFor(height);
    param.b_sliced_threads = 1;
    param.i_width = width;
    param.i_height = height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = expectedFramesPerSecond;
    param.i_fps_den = 1;
    // Timestamps for the rate control would cost a picture of delay: x264 then waits for the next one to
    // know how long each lasts.
    param.b_vfr_input = 0;
    param.i_timebase_num = 1;
    param.i_timebase_den = ticksPerSecond;
    param.i_keyint_max = longestKeyframeInterval;
    param.i_bframe = 0;
    param.b_annexb = 0;
    param.b_repeat_headers = 0;
    param.vui.i_colorprim = primariesBt709;
    param.vui.i_transfer = transferSrgb;
    param.vui.i_colmatrix = matrixBt601;
    param.vui.b_fullrange = limitedRange;
    for (auto [name, value] : tunedOptions) {
        if (x264_param_parse(&param, name, value) != 0)
            return std::unexpected(std::string("the encoder does not take ") + name + "=" + value);
    }
    param.rc.i_vbv_max_bitrate = kilobits(bitsPerSecond);
    param.rc.i_vbv_buffer_size = kilobits(bitsPerSecond) * bufferSeconds;
    if (x264_param_apply_profile(&param, profile) < 0) return std::unexpected("the profile does not apply");

    std::unique_ptr<x264_t, Close> encoder(x264_encoder_open(&param));
    if (!encoder) return std::unexpected("the encoder refused the settings");
    // Every picture's bytes must come out of the call that encodes it.
    if (x264_encoder_maximum_delayed_frames(encoder.get()) != 0)
        return std::unexpected("the encoder would hold pictures back");
    return X264Session(std::move(encoder), width, height, kilobits(bitsPerSecond));
}

bool X264Session::cap(int kilobitsPerSecond) {
    x264_param_t param;
    x264_encoder_parameters(encoder_.get(), &param);
    param.rc.i_vbv_max_bitrate = kilobitsPerSecond;
    param.rc.i_vbv_buffer_size = kilobitsPerSecond * bufferSeconds;
    return x264_encoder_reconfig(encoder_.get(), &param) == 0;
}

bool X264Session::setBitrate(std::int64_t bitsPerSecond) {
    if (!sharpening_ && !cap(kilobits(bitsPerSecond))) return false;
    capKilobits_ = kilobits(bitsPerSecond);
    return true;
}

std::optional<H264::X264Headers> X264Session::headers() {
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder_.get(), &nals, &count) < 0 || count <= 0) return std::nullopt;
    for (int i = 0; i < count; ++i)
        if (nals[i].i_type == NAL_SPS) signalConstrainedHigh(nals[i]);
    return H264::X264Headers(nals, std::size_t(count));
}

bool X264Session::sharpen(bool sharpening) {
    if (sharpening == sharpening_) return true;
    if (!cap(sharpening ? sharpeningKilobits : capKilobits_)) return false;
    sharpening_ = sharpening;
    return true;
}

std::optional<H264::X264Sample> X264Session::encode(const PixelBuffer& picture, std::int64_t ticks,
                                                    bool keyframe, Purpose purpose) {
    if (picture.format() != PixelFormat::i420 || picture.width() < width_ || picture.height() < height_)
        return std::nullopt;
    // A refusal leaves the picture to the cap it had: coarser or larger, never lost.
    if (!sharpen(purpose == Purpose::sharpen)) log("encoder").warn("x264 refused to change the bitrate cap");
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
        auto plane = picture.plane(i);
        in.img.plane[i] = plane.data;
        in.img.i_stride[i] = plane.stride;
    }
    in.i_pts = ticks;
    in.i_type = keyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
    if (purpose == Purpose::sharpen) in.i_qpplus1 = sharpeningQuantizer + 1;

    H264::X264Sample sample;
    x264_nal_t* nals = nullptr;
    int count = 0;
    int bytes = x264_encoder_encode(encoder_.get(), &nals, &count, &in, &sample.picture);
    if (bytes <= 0 || count <= 0) return std::nullopt;
    sample.nals = {nals, std::size_t(count)};
    sample.bytes = std::size_t(bytes);
    return sample;
}

}  // namespace mirl
