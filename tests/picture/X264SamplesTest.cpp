// The encoder's side of the H.264 helpers, on structures laid out as x264 fills them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MirlbeamHost/picture/X264Samples.h"

namespace mirl {
namespace {

/// A NAL unit as x264 reports it: behind its length in 4 bytes.
struct Unit {
    // The length goes into the last of the 4 bytes alone, so a body may hold at most 255 bytes.
    explicit Unit(Bytes body, int type) : bytes{0, 0, 0, std::uint8_t(body.size())} {
        bytes.insert(bytes.end(), body.begin(), body.end());
        nal.i_type = type;
        // Taken only after the insert, which may move the vector's storage. The size counts the
        // length bytes too: the 5 bytes of `sps` give 9.
        nal.p_payload = bytes.data();
        nal.i_payload = int(bytes.size());
    }
    // A copy's `nal` would still point into the bytes of the unit it was copied from.
    Unit(const Unit&) = delete;
    Bytes bytes;
    x264_nal_t nal{};
};

const Bytes sps = {0x67, 0x64, 0x0C, 0x1E, 0xAC};
const Bytes pps = {0x68, 0xEE, 0x38, 0x80};
const Bytes sei = {0x06, 0x05, 0x01, 0x80};

// Copies the descriptors, not the payloads, so the units must outlive the result.
std::vector<x264_nal_t> headers(const std::vector<const Unit*>& units) {
    std::vector<x264_nal_t> out;
    for (const auto* u : units) out.push_back(u->nal);
    return out;
}

TEST(X264Samples, TakesTheFirstTwoParameterSetsOfTheHeaders) {
    // The second picture set differs from `pps`, so taking it by mistake would show in the
    // comparison.
    Unit s(sps, NAL_SPS), p(pps, NAL_PPS), e(sei, NAL_SEI), secondPps({0x68, 0xCE}, NAL_PPS);
    struct Case {
        std::string what;
        std::vector<const Unit*> units;
        bool found;
    } cases[] = {
        {"as x264 writes them, its SEI after", {&s, &p, &e}, true},
        {"a third set is ignored", {&s, &p, &secondPps}, true},
        {"the SEI is no parameter set", {&e, &s, &p}, true},
        {"only one set", {&s, &e}, false},
        {"none", {}, false},
        {"picture set first", {&p, &s}, false},
    };
    for (const auto& c : cases) {
        auto h = headers(c.units);
        auto sets = H264::parameterSets(h);
        ASSERT_EQ(sets.has_value(), c.found) << c.what;
        if (!sets) continue;
        EXPECT_EQ(sets->first, sps) << c.what;
        EXPECT_EQ(sets->second, pps) << c.what;
    }
    auto h = headers({&s, &p, &e});
    EXPECT_EQ(H264::parameterSet(1, h), pps);
    // Index 2 would be the SEI if all units were counted, but only parameter sets are.
    EXPECT_FALSE(H264::parameterSet(2, h)) << "the SEI does not count";
}

TEST(X264Samples, ReadsAPicturesKeyFrameFlagAndCopiesItsBytes) {
    // Two units of one picture, one after the other in memory as x264 leaves them.
    Bytes memory = {0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 3, 0x65, 0x99, 0x42};
    x264_nal_t nals[2]{};
    nals[0].p_payload = memory.data();
    // 4 length bytes and 2 of body; the next unit has 4 and 3, which makes 13 in all.
    nals[0].i_payload = 6;
    nals[1].p_payload = memory.data() + 6;
    nals[1].i_payload = 7;
    H264::X264Sample sample{nals, memory.size(), {}};
    sample.picture.b_keyframe = 1;
    EXPECT_TRUE(H264::isKeyframe(sample));
    // The units stay the same, so the answer must come from the picture's flag.
    sample.picture.b_keyframe = 0;
    EXPECT_FALSE(H264::isKeyframe(sample));
    EXPECT_EQ(H264::avcc(sample), memory);

    // The units add up to 6 + 7 = 13 bytes but the sample claims 12: the result is nothing, not a
    // shortened copy.
    H264::X264Sample cut{nals, memory.size() - 1, {}};
    EXPECT_FALSE(H264::avcc(cut)) << "a unit that runs past the end";
    H264::X264Sample none{{}, 0, {}};
    EXPECT_FALSE(H264::avcc(none));
}

}  // namespace
}  // namespace mirl
