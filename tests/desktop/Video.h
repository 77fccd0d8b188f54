#pragma once
// What a device saw: the video the host sent, written out as a plain H.264 stream and decoded by the
// `ffmpeg` command, as a person checking the host by hand would; and pictures to compare it with.
//
// Threads: the test's. Each call runs the command to its end and throws `std::runtime_error` when it
// fails, with what it printed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/wire/Message.h"

namespace mirl::desktop {

/// A picture of 8-bit RGB samples, rows top to bottom.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
    /// The part of the picture at (`x`, `y`) of `w` x `h`.
    RgbPicture cropped(int x, int y, int w, int h) const;
};

/// Writes the configurations and frames among `messages` as an Annex B stream (start codes, each
/// configuration's parameter sets before its key frame), to `file`. Returns how many frames it holds.
int writeStream(const std::vector<Message>& messages, const std::filesystem::path& file);

/// How the stream says its samples are to be read, as `ffprobe` reports it ("tv" and "bt470bg" for
/// limited-range BT.601, "pc" ...).
struct StreamSignals {
    std::string colorRange;
    std::string colorSpace;
    int width = 0;
    int height = 0;
};
StreamSignals probeStream(const std::filesystem::path& file);

/// Every picture of the stream, decoded by `ffmpeg` into RGB as the stream's own signals say.
std::vector<RgbPicture> decodeStream(const std::filesystem::path& file);

/// A PNG (or any picture `ffmpeg` reads) as RGB.
RgbPicture readPicture(const std::filesystem::path& file);

/// The PSNR of the two pictures' luma (BT.601 weights), in dB; +infinity when they are equal. Both
/// must be of one size.
double lumaPSNR(const RgbPicture& a, const RgbPicture& b);

}  // namespace mirl::desktop
