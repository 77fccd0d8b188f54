#include "kit/wire/H264.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>

namespace mirl::H264 {
namespace {

constexpr std::uint8_t nalTypeSps = 7;
constexpr std::uint8_t nalTypePps = 8;
constexpr std::uint8_t nalTypeMask = 0x1F;
constexpr std::uint8_t forbiddenBit = 0x80;

/// The configuration record gives each parameter set's length in 16 bits.
constexpr std::size_t maxParameterSetBytes = 0xFFFF;

constexpr std::uint32_t maxSpsId = 31;
constexpr std::uint32_t maxPpsId = 255;
constexpr std::uint32_t maxLog2FrameNumMinus4 = 12;
constexpr std::uint32_t maxLog2PocLsbMinus4 = 12;
constexpr std::uint32_t maxPocCycleFrames = 255;
constexpr std::uint32_t maxRefFrames = 16;
constexpr std::uint32_t maxBitDepthMinus8 = 6;
constexpr std::uint32_t maxSliceGroupsMinus1 = 7;
constexpr std::uint32_t maxRefIdxMinus1 = 31;
constexpr std::int64_t maxChromaQpOffset = 12;
constexpr std::uint32_t maxCpbCountMinus1 = 31;
constexpr int macroblockPixels = 16;
/// The largest level allows 139,264 macroblocks a frame and sides of at most sqrt(8 x that).
constexpr std::uint64_t maxFrameMacroblocks = 139'264;
constexpr std::uint64_t maxSideMacroblocks = 1'055;

constexpr std::uint8_t profilesWithChromaFormat[] = {100, 110, 122, 244, 44,  83, 86,
                                                     118, 128, 138, 139, 134, 135};
constexpr std::uint8_t plainProfiles[] = {66, 77, 88};
constexpr std::uint8_t levels[] = {9,  10, 11, 12, 13, 20, 21, 22, 30, 31,
                                   32, 40, 41, 42, 50, 51, 52, 60, 61, 62};
/// Profiles whose configuration record ends with the chroma format and bit depths.
constexpr std::uint8_t profilesWithRecordExtension[] = {100, 110, 122, 144};

template <std::size_t N>
bool oneOf(std::uint8_t value, const std::uint8_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

/// The payload of a NAL unit of the given type, after its header byte and without the bytes that
/// keep start codes out of it. Nothing for another type, a set forbidden bit, or a start code inside.
std::optional<Bytes> payload(ByteView nal, std::uint8_t type) {
    if (nal.empty() || (nal[0] & forbiddenBit) != 0 || (nal[0] & nalTypeMask) != type) return std::nullopt;
    Bytes out;
    out.reserve(nal.size());
    int zeros = 0;
    for (std::size_t i = 1; i < nal.size(); ++i) {
        std::uint8_t b = nal[i];
        if (zeros >= 2 && b <= 3) {
            if (b != 3) return std::nullopt;
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

/// Reads bit fields and exp-Golomb numbers. Reading past the end, or a number too long for 32 bits,
/// makes the reader fail for good; reads then give 0.
class BitReader {
  public:
    explicit BitReader(ByteView bytes) : bytes_(bytes) {}

    std::uint32_t bits(unsigned count) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) v = (v << 1) | bit();
        return v;
    }
    bool flag() { return bit() != 0; }
    std::uint32_t ue() {
        unsigned zeros = 0;
        while (bit() == 0) {
            if (failed_ || ++zeros > 31) return fail();
        }
        return ((1u << zeros) - 1) + bits(zeros);
    }
    std::int64_t se() {
        std::int64_t k = ue();
        return k % 2 != 0 ? (k + 1) / 2 : -(k / 2);
    }
    /// Unsigned exp-Golomb no greater than `max`.
    std::uint32_t ue(std::uint32_t max) {
        std::uint32_t v = ue();
        return v <= max ? v : fail();
    }
    std::int64_t se(std::int64_t min, std::int64_t max) {
        std::int64_t v = se();
        return v >= min && v <= max ? v : fail();
    }
    bool require(bool condition) {
        if (!condition) fail();
        return !failed_;
    }
    bool failed() const { return failed_; }

    /// True when only the stop bit and its zero padding are left.
    bool atEnd() const {
        if (failed_) return false;
        auto last = std::find_if(bytes_.rbegin(), bytes_.rend(), [](std::uint8_t b) { return b != 0; });
        if (last == bytes_.rend()) return false;
        std::size_t stopBit = (bytes_.size() - 1 - std::size_t(last - bytes_.rbegin())) * 8 +
                              (7 - std::size_t(std::countr_zero(*last)));
        return position_ == stopBit;
    }
    /// True while syntax is left before the stop bit.
    bool moreData() const {
        if (failed_) return false;
        return !atEnd() && position_ < bytes_.size() * 8;
    }

  private:
    std::uint32_t bit() {
        if (position_ >= bytes_.size() * 8) return fail();
        std::uint32_t b = (std::uint32_t{bytes_[position_ / 8]} >> (7 - position_ % 8)) & 1u;
        ++position_;
        return b;
    }
    std::uint32_t fail() {
        failed_ = true;
        return 0;
    }

    ByteView bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

struct Sps {
    std::uint8_t profile = 0;
    std::uint8_t compatibility = 0;
    std::uint8_t level = 0;
    std::uint32_t id = 0;
    std::uint32_t chromaFormat = 1;
    std::uint32_t bitDepthLumaMinus8 = 0;
    std::uint32_t bitDepthChromaMinus8 = 0;
    std::uint64_t mapUnits = 0;
    int width = 0;
    int height = 0;
};

void skipScalingList(BitReader& r, int size) {
    std::int64_t last = 8, next = 8;
    for (int j = 0; j < size && next != 0 && !r.failed(); ++j) {
        next = (last + r.se(-128, 127) + 256) % 256;
        if (next != 0) last = next;
    }
}

void skipHrd(BitReader& r) {
    std::uint32_t cpbCountMinus1 = r.ue(maxCpbCountMinus1);
    r.bits(8);  // bit rate and buffer size scales
    for (std::uint32_t i = 0; i <= cpbCountMinus1 && !r.failed(); ++i) {
        r.ue();    // bit rate
        r.ue();    // buffer size
        r.flag();  // constant bit rate
    }
    r.bits(20);  // four lengths of delay and offset fields
}

/// Video usability information: nothing in it matters here but where it ends.
void skipVui(BitReader& r) {
    constexpr std::uint32_t extendedSar = 255;
    constexpr std::uint32_t maxChromaLocation = 5;
    if (r.flag() && r.bits(8) == extendedSar) r.bits(32);  // aspect ratio
    if (r.flag()) r.flag();                                // overscan
    if (r.flag()) {                                        // video signal type
        r.bits(4);
        if (r.flag()) r.bits(24);  // colour description
    }
    if (r.flag()) {  // chroma sample location
        r.ue(maxChromaLocation);
        r.ue(maxChromaLocation);
    }
    if (r.flag()) {  // timing
        r.bits(32);
        r.bits(32);
        r.flag();
    }
    bool nalHrd = r.flag();
    if (nalHrd) skipHrd(r);
    bool vclHrd = r.flag();
    if (vclHrd) skipHrd(r);
    if (nalHrd || vclHrd) r.flag();  // low delay
    r.flag();                        // picture structure present
    if (r.flag()) {                  // bitstream restriction
        r.flag();
        for (int i = 0; i < 6; ++i) r.ue();
    }
}

std::optional<Sps> readSps(ByteView nal) {
    if (nal.size() > maxParameterSetBytes) return std::nullopt;
    auto rbsp = payload(nal, nalTypeSps);
    if (!rbsp) return std::nullopt;
    BitReader r(*rbsp);
    Sps sps;
    sps.profile = static_cast<std::uint8_t>(r.bits(8));
    sps.compatibility = static_cast<std::uint8_t>(r.bits(8));
    sps.level = static_cast<std::uint8_t>(r.bits(8));
    if (!r.require(oneOf(sps.profile, profilesWithChromaFormat) || oneOf(sps.profile, plainProfiles)) ||
        !r.require(oneOf(sps.level, levels)))
        return std::nullopt;
    sps.id = r.ue(maxSpsId);
    bool separatePlanes = false;
    if (oneOf(sps.profile, profilesWithChromaFormat)) {
        sps.chromaFormat = r.ue(3);
        if (sps.chromaFormat == 3) separatePlanes = r.flag();
        sps.bitDepthLumaMinus8 = r.ue(maxBitDepthMinus8);
        sps.bitDepthChromaMinus8 = r.ue(maxBitDepthMinus8);
        r.flag();  // lossless transform bypass
        if (r.flag()) {
            int lists = sps.chromaFormat != 3 ? 8 : 12;
            for (int i = 0; i < lists && !r.failed(); ++i)
                if (r.flag()) skipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.ue(maxLog2FrameNumMinus4);
    std::uint32_t pocType = r.ue(2);
    if (pocType == 0) {
        r.ue(maxLog2PocLsbMinus4);
    } else if (pocType == 1) {
        r.flag();  // delta always zero
        r.se();    // offset for non-reference pictures
        r.se();    // offset from top to bottom field
        std::uint32_t cycle = r.ue(maxPocCycleFrames);
        for (std::uint32_t i = 0; i < cycle && !r.failed(); ++i) r.se();
    }
    r.ue(maxRefFrames);
    r.flag();  // gaps in frame numbers allowed
    std::uint64_t widthMbs = std::uint64_t{r.ue()} + 1;
    std::uint64_t heightMapUnits = std::uint64_t{r.ue()} + 1;
    bool framesOnly = r.flag();
    if (!framesOnly) r.flag();  // adaptive frame and field
    r.flag();                   // direct 8x8 inference
    std::uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (r.flag()) {
        cropLeft = r.ue();
        cropRight = r.ue();
        cropTop = r.ue();
        cropBottom = r.ue();
    }
    if (r.flag()) skipVui(r);
    if (!r.atEnd()) return std::nullopt;

    std::uint64_t heightMbs = (framesOnly ? 1u : 2u) * heightMapUnits;
    if (widthMbs > maxSideMacroblocks || heightMbs > maxSideMacroblocks ||
        widthMbs * heightMbs > maxFrameMacroblocks)
        return std::nullopt;
    // Cropping counts in chroma samples, and in field lines for pictures that may be fields.
    std::uint64_t chromaArrayType = separatePlanes ? 0 : sps.chromaFormat;
    std::uint64_t cropUnitX = chromaArrayType == 1 || chromaArrayType == 2 ? 2u : 1u;
    std::uint64_t cropUnitY = std::uint64_t{chromaArrayType == 1 ? 2u : 1u} * (framesOnly ? 1u : 2u);
    std::uint64_t fullWidth = widthMbs * macroblockPixels, fullHeight = heightMbs * macroblockPixels;
    if (cropLeft + cropRight >= fullWidth / cropUnitX || cropTop + cropBottom >= fullHeight / cropUnitY)
        return std::nullopt;
    sps.mapUnits = widthMbs * heightMapUnits;
    sps.width = static_cast<int>(fullWidth - cropUnitX * (cropLeft + cropRight));
    sps.height = static_cast<int>(fullHeight - cropUnitY * (cropTop + cropBottom));
    return sps;
}

bool isPpsOf(ByteView nal, const Sps& sps) {
    if (nal.size() > maxParameterSetBytes) return false;
    auto rbsp = payload(nal, nalTypePps);
    if (!rbsp) return false;
    BitReader r(*rbsp);
    r.ue(maxPpsId);
    if (!r.require(r.ue(maxSpsId) == sps.id)) return false;
    r.flag();  // arithmetic coding
    r.flag();  // field order present
    std::uint32_t sliceGroupsMinus1 = r.ue(maxSliceGroupsMinus1);
    if (sliceGroupsMinus1 > 0) {
        std::uint32_t mapType = r.ue(6);
        if (mapType == 0) {
            for (std::uint32_t i = 0; i <= sliceGroupsMinus1; ++i) r.ue();  // run lengths
        } else if (mapType == 2) {
            for (std::uint32_t i = 0; i < sliceGroupsMinus1; ++i) {
                r.ue();  // top left
                r.ue();  // bottom right
            }
        } else if (mapType >= 3 && mapType <= 5) {
            r.flag();  // change direction
            r.ue();    // change rate
        } else if (mapType == 6) {
            if (!r.require(std::uint64_t{r.ue()} + 1 == sps.mapUnits)) return false;
            unsigned idBits = 0;
            while ((1u << idBits) < sliceGroupsMinus1 + 1) ++idBits;
            for (std::uint64_t i = 0; i < sps.mapUnits && !r.failed(); ++i) r.bits(idBits);
        }
    }
    r.ue(maxRefIdxMinus1);
    r.ue(maxRefIdxMinus1);
    r.flag();  // weighted prediction
    r.require(r.bits(2) <= 2);
    r.se(-(26 + 6 * std::int64_t{sps.bitDepthLumaMinus8}), 25);  // initial QP
    r.se(-26, 25);                                               // initial QS
    r.se(-maxChromaQpOffset, maxChromaQpOffset);
    r.flag();  // deblocking control present
    r.flag();  // constrained intra prediction
    r.flag();  // redundant picture count present
    if (r.moreData()) {
        bool transform8x8 = r.flag();
        if (r.flag()) {
            int lists = 6 + (transform8x8 ? (sps.chromaFormat != 3 ? 2 : 6) : 0);
            for (int i = 0; i < lists && !r.failed(); ++i)
                if (r.flag()) skipScalingList(r, i < 6 ? 16 : 64);
        }
        r.se(-maxChromaQpOffset, maxChromaQpOffset);  // for the second chroma component
    }
    return r.atEnd();
}

void appendSet(Bytes& out, const Bytes& set) {
    ByteWriter w(out);
    w.u16(static_cast<std::uint16_t>(set.size()));
    w.bytes(set);
}

}  // namespace

std::optional<Bytes> Format::avcDecoderConfiguration() const {
    if (parameterSets.size() < 2) return std::nullopt;
    const Bytes& sps = parameterSets[0];
    const Bytes& pps = parameterSets[1];
    auto parsed = readSps(sps);
    if (!parsed || !isPpsOf(pps, *parsed)) return std::nullopt;

    constexpr std::uint8_t version = 1;
    constexpr auto nalLengthMinus1 = static_cast<std::uint8_t>(0xFC | (nalLengthBytes - 1));
    constexpr std::uint8_t oneSps = 0xE0 | 1;
    constexpr std::uint8_t onePps = 1;
    Bytes out;
    ByteWriter w(out);
    w.u8(version);
    w.u8(parsed->profile);
    w.u8(parsed->compatibility);
    w.u8(parsed->level);
    w.u8(nalLengthMinus1);
    w.u8(oneSps);
    appendSet(out, sps);
    w.u8(onePps);
    appendSet(out, pps);
    if (oneOf(parsed->profile, profilesWithRecordExtension)) {
        w.u8(static_cast<std::uint8_t>(0xFC | parsed->chromaFormat));
        w.u8(static_cast<std::uint8_t>(0xF8 | parsed->bitDepthLumaMinus8));
        w.u8(static_cast<std::uint8_t>(0xF8 | parsed->bitDepthChromaMinus8));
        w.u8(0);  // no SPS extensions
    }
    return out;
}

std::optional<Format> formatDescription(ByteView sps, ByteView pps) {
    auto parsed = readSps(sps);
    if (!parsed || !isPpsOf(pps, *parsed)) return std::nullopt;
    return Format{{Bytes(sps.begin(), sps.end()), Bytes(pps.begin(), pps.end())}};
}

std::optional<std::pair<int, int>> pictureSize(const Format& format) {
    if (format.parameterSets.empty()) return std::nullopt;
    auto sps = readSps(format.parameterSets[0]);
    if (!sps) return std::nullopt;
    return std::pair{sps->width, sps->height};
}

std::optional<std::vector<ByteView>> nalUnits(ByteView avcc) {
    std::vector<ByteView> units;
    ByteReader r(avcc);
    while (r.remaining() > 0) {
        auto length = r.u32();
        if (!length || *length == 0) return std::nullopt;
        auto unit = r.take(*length);
        if (!unit) return std::nullopt;
        units.push_back(*unit);
    }
    return units;
}

}  // namespace mirl::H264
