// Feeds the viewer's decoder arbitrary frames after a real key frame, or arbitrary parameter sets,
// and checks that it never hands out a picture it should not and always recovers at a key frame.
#include <cstdint>
#include <cstdlib>

#include "platform/linux/codec/AvcodecDecoder.h"
#include "tests/fuzz/SmallStream.h"

namespace {

using mirl::ByteView;
using Status = mirl::platform::VideoDecoder::Decoded::Status;

namespace real = mirl::test::smallStream;

void checkPicture(const mirl::platform::VideoDecoder::Decoded& decoded) {
    if (decoded.status != Status::picture) return;
    if (!decoded.picture || !*decoded.picture) std::abort();
    const auto& picture = **decoded.picture;
    if (picture.format() != mirl::PixelFormat::bgra || picture.width() > mirl::PixelBuffer::maxSide ||
        picture.height() > mirl::PixelBuffer::maxSide)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    ByteView input(data + 1, size - 1);
    mirl::platform::codec::AvcodecDecoder decoder;
    if (data[0] & 1) {
        // Parameter sets: the first byte is the sequence set's length, the rest the picture set.
        std::size_t spsBytes = std::min<std::size_t>(input[0], input.size() - 1);
        if (!decoder.configure(input.subspan(1, spsBytes), input.subspan(1 + spsBytes))) return 0;
        checkPicture(decoder.decode(ByteView(real::keyFrame), 0));
        checkPicture(decoder.decode(ByteView(real::nextFrame), 0));
        return 0;
    }
    if (!decoder.configure(real::sps, real::pps)) std::abort();
    if (decoder.decode(ByteView(real::keyFrame), 0).status != Status::picture) std::abort();
    checkPicture(decoder.decode(input, 0));
    checkPicture(decoder.decode(ByteView(real::nextFrame), 0));
    decoder.flush();
    if (decoder.decode(ByteView(real::keyFrame), 0).status != Status::picture) std::abort();
    return 0;
}
