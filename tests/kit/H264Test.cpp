#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "kit/wire/H264.h"
#include "tests/kit/NalWriter.h"

namespace mirl {
namespace {

using test::NalWriter;

// Parameter sets as our encoder writes them, with the settings noted.
struct RealSets {
    const char* what;
    Bytes sps;
    Bytes pps;
    int width, height;
};
const RealSets real[] = {
    {"High, 4:2:0, no B-frames",
     {0x67, 0x64, 0x00, 0x20, 0xAC, 0xB4, 0x02, 0xB0, 0x31, 0xF3, 0x44, 0x42, 0x00,
      0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x65, 0x1E, 0x30, 0x65, 0x40},
     {0x68, 0xEF, 0x0F, 0xCB},
     1366,
     770},
    {"Baseline",
     {0x67, 0x42, 0xC0, 0x0A, 0xD9, 0x04, 0x7A, 0x10, 0x00, 0x00, 0x03,
      0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x28, 0xF1, 0x22, 0x64, 0x80},
     {0x68, 0xCB, 0x83, 0xCB, 0x20},
     64,
     48},
    {"High 4:4:4",
     {0x67, 0xF4, 0x00, 0x0B, 0x91, 0x9B, 0x28, 0x69, 0xFC, 0x4C, 0x6C, 0x20, 0x00,
      0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x51, 0xE2, 0x85, 0x32, 0xC0},
     {0x68, 0xEB, 0xE3, 0xC4, 0x48, 0x44},
     200,
     100},
    {"High, interlaced, own quantiser matrices",
     {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78, 0x04, 0x4F, 0xDC, 0x20, 0x00,
      0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x53, 0xE2, 0xC5, 0xB2, 0xC0},
     {0x68, 0xFB, 0xA3, 0xCB, 0x30, 0x02, 0xC0},
     1920,
     1080},
    {"High 4:2:2, 10 bits",
     {0x67, 0x7A, 0x00, 0x20, 0xB6, 0xCD, 0x94, 0x05, 0x60, 0x63, 0xE6, 0x8F, 0x84, 0x00,
      0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xCA, 0x3C, 0x60, 0xC6, 0x58},
     {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0},
     1366,
     770},
    {"High with buffering parameters",
     {0x67, 0x64, 0x00, 0x14, 0xAC, 0xB4, 0x0A, 0x0F, 0xD0, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00,
      0x19, 0x71, 0x30, 0x00, 0x7A, 0x12, 0x00, 0x0F, 0x42, 0x52, 0x61, 0x00, 0x3C, 0x50, 0xAA, 0x80},
     {0x68, 0xEF, 0x3C, 0xB0},
     320,
     240},
};
const RealSets& high = real[0];

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SpsFields {
    unsigned profile = 100, level = 31, id = 0, chroma = 1, pocType = 0, refFrames = 1;
    bool scalingLists = false;
    unsigned widthMbs = 80, heightMapUnits = 45;
    bool framesOnly = true;
    std::array<unsigned, 4> crop{};  // left, right, top, bottom
};

Bytes sps(const SpsFields& f) {
    NalWriter w;
    w.u(8, f.profile).u(8, 0).u(8, f.level).ue(f.id);
    if (f.profile == 100 || f.profile == 244) {
        w.ue(f.chroma);
        if (f.chroma == 3) w.u(1, 0);
        w.ue(0).ue(0).u(1, 0).u(1, f.scalingLists);
        if (f.scalingLists) {
            // A 4x4 list with deltas that wrap, one left to its default, and a whole 8x8 list.
            for (int i = 0; i < (f.chroma == 3 ? 12 : 8); ++i) {
                w.u(1, i == 0 || i == 1 || i == 6);
                if (i == 0)
                    for (int j = 0; j < 16; ++j) w.se(j % 2 ? -100 : 120);
                if (i == 1) w.se(-8);
                if (i == 6)
                    for (int j = 0; j < 64; ++j) w.se(1);
            }
        }
    }
    w.ue(0).ue(f.pocType);
    if (f.pocType == 0) w.ue(2);
    if (f.pocType == 1) {
        w.u(1, 0).se(-3).se(1).ue(3);
        for (int i = 0; i < 3; ++i) w.se(i - 1);
    }
    w.ue(f.refFrames).u(1, 0).ue(f.widthMbs - 1).ue(f.heightMapUnits - 1).u(1, f.framesOnly);
    if (!f.framesOnly) w.u(1, 0);
    w.u(1, 1);
    bool cropped = f.crop != std::array<unsigned, 4>{};
    w.u(1, cropped);
    if (cropped)
        for (unsigned c : f.crop) w.ue(c);
    w.u(1, 0);  // no usability information
    return w.nal(0x67);
}

Bytes pps(unsigned ppsId, unsigned spsId) {
    NalWriter w;
    w.ue(ppsId).ue(spsId).u(1, 0).u(1, 0).ue(0).ue(0).ue(0).u(1, 0).u(2, 0).se(0).se(0).se(0);
    w.u(1, 1).u(1, 0).u(1, 0);
    return w.nal(0x68);
}

TEST(H264, ReadsRealParameterSets) {
    for (const auto& r : real) {
        auto format = H264::formatDescription(r.sps, r.pps);
        ASSERT_TRUE(format) << r.what;
        EXPECT_EQ(format->parameterSets, (std::vector<Bytes>{r.sps, r.pps})) << r.what;
        EXPECT_EQ(H264::pictureSize(*format), std::pair(r.width, r.height)) << r.what;
        EXPECT_TRUE(format->avcDecoderConfiguration()) << r.what;
    }
}

TEST(H264, ChecksEveryFieldUpToCropping) {
    struct Case {
        const char* what;
        SpsFields fields;
        std::optional<std::pair<int, int>> size;
    };
    auto with = [](auto change) {
        SpsFields f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"plain", {}, std::pair(1280, 720)},
        {"cropped in chroma rows", with([](auto& f) { f.crop = {0, 0, 0, 4}; }), std::pair(1280, 712)},
        {"fields", with([](auto& f) {
             f.widthMbs = 120, f.heightMapUnits = 34, f.framesOnly = false, f.crop = {0, 0, 0, 2};
         }),
         std::pair(1920, 1080)},
        {"monochrome", with([](auto& f) { f.chroma = 0, f.crop = {0, 3, 1, 0}; }), std::pair(1277, 719)},
        {"4:2:2", with([](auto& f) { f.chroma = 2, f.crop = {1, 0, 0, 3}; }), std::pair(1278, 717)},
        {"4:4:4", with([](auto& f) { f.profile = 244, f.chroma = 3, f.crop = {1, 0, 0, 3}; }),
         std::pair(1279, 717)},
        {"scaling lists", with([](auto& f) { f.scalingLists = true; }), std::pair(1280, 720)},
        {"scaling lists, 4:4:4", with([](auto& f) { f.profile = 244, f.chroma = 3, f.scalingLists = true; }),
         std::pair(1280, 720)},
        {"counted picture order", with([](auto& f) { f.pocType = 1; }), std::pair(1280, 720)},
        {"no picture order", with([](auto& f) { f.pocType = 2; }), std::pair(1280, 720)},
        {"Main profile", with([](auto& f) { f.profile = 77; }), std::pair(1280, 720)},
        {"largest frame", with([](auto& f) { f.widthMbs = 1055, f.heightMapUnits = 132; }),
         std::pair(16880, 2112)},
        {"crop takes the whole width", with([](auto& f) { f.crop = {320, 320, 0, 0}; }), std::nullopt},
        {"crop takes the whole height", with([](auto& f) { f.crop = {0, 0, 360, 0}; }), std::nullopt},
        {"crop past the field height",
         with([](auto& f) { f.heightMapUnits = 2, f.framesOnly = false, f.crop = {0, 0, 0, 16}; }),
         std::nullopt},
        {"too wide", with([](auto& f) { f.widthMbs = 1056, f.heightMapUnits = 1; }), std::nullopt},
        {"too many macroblocks", with([](auto& f) { f.widthMbs = 1055, f.heightMapUnits = 133; }),
         std::nullopt},
        {"unknown profile", with([](auto& f) { f.profile = 99; }), std::nullopt},
        {"unknown level", with([](auto& f) { f.level = 33; }), std::nullopt},
        {"set id 32", with([](auto& f) { f.id = 32; }), std::nullopt},
        {"chroma format 4", with([](auto& f) { f.chroma = 4; }), std::nullopt},
        {"picture order type 3", with([](auto& f) { f.pocType = 3; }), std::nullopt},
        {"17 reference frames", with([](auto& f) { f.refFrames = 17; }), std::nullopt},
    };
    for (const auto& c : cases) {
        H264::Format format{{sps(c.fields), pps(0, c.fields.id)}};
        EXPECT_EQ(H264::pictureSize(format), c.size) << c.what;
        EXPECT_EQ(H264::formatDescription(format.parameterSets[0], format.parameterSets[1]).has_value(),
                  c.size.has_value())
            << c.what;
    }
    // The picture parameter set must refer to the sequence parameter set it comes with.
    auto seven = with([](auto& f) { f.id = 7; });
    EXPECT_TRUE(H264::formatDescription(sps(seven), pps(3, 7)));
    EXPECT_FALSE(H264::formatDescription(sps(seven), pps(3, 0)));
    EXPECT_FALSE(H264::formatDescription(sps(seven), pps(256, 7)));
}

TEST(H264, RefusesWhatAreNotParameterSets) {
    auto withByte = [](Bytes b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        Bytes sps, pps;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"no picture set", high.sps, {}},
        {"swapped", high.pps, high.sps},
        {"two sequence sets", high.sps, high.sps},
        {"forbidden bit", withByte(high.sps, 0, 0xE7), high.pps},
        {"forbidden bit in the picture set", high.sps, withByte(high.pps, 0, 0xE8)},
        {"a slice", {0x65, 0x88, 0x84, 0x00}, high.pps},
        {"start code inside", withByte(high.sps, 14, 0x01), high.pps},
        {"garbage", {0x67, 0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34, 0x56, 0x78}, high.pps},
        {"all ones after the level", concat({0x67, 0x64, 0x00, 0x1F}, Bytes(22, 0xFF)), high.pps},
        {"a number longer than 32 bits",
         {0x67, 0x64, 0x00, 0x1F, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01, 0x80},
         high.pps},
        {"header only", {0x67}, {0x68}},
        {"trailing garbage", concat(high.sps, {0x55, 0x55}), high.pps},
        {"picture set trailing garbage", high.sps, concat(high.pps, {0x40})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(H264::formatDescription(c.sps, c.pps)) << c.what;
        EXPECT_FALSE((H264::Format{{c.sps, c.pps}}.avcDecoderConfiguration())) << c.what;
    }
    // Cut anywhere, a sequence set is no longer well-formed. A picture set may end before its optional
    // tail, so only a cut inside its first part is sure to show.
    for (const auto& r : real) {
        for (std::size_t n = 0; n < r.sps.size(); ++n)
            EXPECT_FALSE(H264::formatDescription(ByteView(r.sps).first(n), r.pps)) << r.what << " " << n;
        for (std::size_t n = 0; n < 3; ++n)
            EXPECT_FALSE(H264::formatDescription(r.sps, ByteView(r.pps).first(n))) << r.what << " " << n;
    }
}

TEST(H264, WritesTheDecoderConfigurationRecord) {
    // As a Matroska muxer writes it, which leaves out the tail of the high profiles.
    Bytes head = concat(concat({0x01, 0x64, 0x00, 0x20, 0xFF, 0xE1, 0x00, 0x1A}, high.sps),
                        concat({0x01, 0x00, 0x04}, high.pps));
    EXPECT_EQ((H264::Format{{high.sps, high.pps}}.avcDecoderConfiguration()),
              concat(head, {0xFD, 0xF8, 0xF8, 0x00}));
    // 4:2:2 at 10 bits.
    const auto& r422 = real[4];
    auto record = H264::Format{{r422.sps, r422.pps}}.avcDecoderConfiguration();
    ASSERT_TRUE(record);
    EXPECT_EQ(Bytes(record->end() - 4, record->end()), (Bytes{0xFE, 0xFA, 0xFA, 0x00}));
    // Baseline has no tail; sets after the second are not part of it.
    const auto& baseline = real[1];
    EXPECT_EQ((H264::Format{{baseline.sps, baseline.pps, {0x06, 0x05, 0x01}}}.avcDecoderConfiguration()),
              concat(concat({0x01, 0x42, 0xC0, 0x0A, 0xFF, 0xE1, 0x00, 0x16}, baseline.sps),
                     concat({0x01, 0x00, 0x05}, baseline.pps)));
    EXPECT_FALSE((H264::Format{{high.sps}}.avcDecoderConfiguration()));
}

TEST(H264, ReadsThePictureSizeOfTheFirstSetAndSplitsPicturesIntoUnits) {
    Bytes sei{0x06, 0x05, 0x01, 0x80};
    EXPECT_EQ(H264::pictureSize(H264::Format{{high.sps, high.pps, sei}}), std::pair(1366, 770));
    EXPECT_FALSE(H264::pictureSize(H264::Format{}));

    Bytes avcc{0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 3, 0x65, 0x88, 0x84};
    auto units = H264::nalUnits(avcc);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ(Bytes((*units)[1].begin(), (*units)[1].end()), (Bytes{0x65, 0x88, 0x84}));
    EXPECT_TRUE(H264::nalUnits({})->empty());

    const Bytes malformed[] = {
        {0, 0, 0, 4, 0x65, 0x88},
        {0, 0, 0, 0},
        {0, 0, 0, 1, 0x65, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0x65},
    };
    for (const auto& bytes : malformed) EXPECT_FALSE(H264::nalUnits(bytes)) << hexString(bytes);
}

}  // namespace
}  // namespace mirl
