/*
 * Encodes pictures of scrolled text into a stream, and damages single frames of such a stream. The
 * encoder hands its configuration and frames to two callbacks, which must be set before the first
 * encode.
 */
#include "tests/viewer/Streams.h"

#include "MirlbeamHost/picture/H264Encoder.h"
#include "kit/wire/H264.h"
#include "tests/picture/Pictures.h"

namespace mirl::test {

Stream textStream(int width, int height, int count, int scrollPerFrame) {
    H264Encoder encoder;
    Stream stream;
    encoder.onConfig = [&](VideoConfig c) { stream.config = std::move(c); };
    encoder.onFrame = [&](VideoFrame f) { stream.frames.push_back(std::move(f)); };
    auto start = TimePoint(std::chrono::hours(1));
    for (int i = 0; i < count; ++i) {
        auto picture = text(width, height, i * scrollPerFrame);
        (void)encoder.encode(*picture, start + i * std::chrono::microseconds(16'667));
    }
    return stream;
}

VideoFrame damagedSlice(VideoFrame frame) {
    auto units = H264::nalUnits(frame.avcc);
    if (!units || units->empty()) return frame;
    auto start = std::size_t(units->back().data() - frame.avcc.data());
    // Starts four bytes into the last unit and flips every seventh byte from there: start + 4,
    // start + 11 and so on. The frame keeps its size.
    for (std::size_t i = start + 4; i < frame.avcc.size(); i += 7) frame.avcc[i] ^= 0xA5;
    return frame;
}

}  // namespace mirl::test
