/*
 * Writes captured messages to an H.264 file and turns such files, or single pictures, into RGB
 * samples by running `ffprobe` and `ffmpeg`. Raw RGB output carries no dimensions, so each read
 * probes the size first and then cuts the decoded bytes by it. Logs and raw output go beside the
 * input under names built from its stem, so inputs sharing a folder need different stems. The
 * resulting pictures can be cropped and compared by luma.
 */
#include "tests/desktop/Video.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "kit/wire/H264.h"
#include "tests/desktop/Process.h"
#include "tests/fakes/Files.h"

namespace mirl::desktop {
namespace {

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

/// Runs a command of the ffmpeg suite to its end; its output is in `log`.
void runTool(const Argv& argv, const std::filesystem::path& log) {
    // The log doubles as the result that `field` searches, and the first match wins there, so
    // nothing from an earlier probe may remain in it.
    std::filesystem::remove(log);
    auto status = runToEnd(argv, {{"PATH", "/usr/bin:/bin"}}, log, log.parent_path(), 60s);
    if (!status.succeeded())
        throw std::runtime_error(argv[0] + " failed (" + status.text() + "):\n" + test::readFile(log));
}

// The value of the first `key=value` line, or empty when there is none. The "=" is part of the
// match, so "width" can't match a longer key; "width=1280" yields "1280".
std::string field(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

/// The raw RGB frames of `width` x `height` in `file`.
std::vector<RgbPicture> rawFrames(const std::filesystem::path& file, int width, int height) {
    auto bytes = test::readFile(file);
    std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    std::vector<RgbPicture> pictures;
    // A zero dimension makes `size` 0, which would never advance the loop, hence the first test.
    // An incomplete last frame is dropped: at 640 x 480 a frame takes 921600 bytes, so 2000000
    // bytes give two pictures.
    for (std::size_t at = 0; size > 0 && at + size <= bytes.size(); at += size)
        pictures.push_back({width, height,
                            std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at),
                                                      bytes.begin() + std::ptrdiff_t(at + size))});
    return pictures;
}

}  // namespace

RgbPicture RgbPicture::cropped(int x, int y, int w, int h) const {
    RgbPicture part{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 3)};
    // Copied row by row because the source's rows are `width * 3` bytes apart and the part's only
    // `w * 3`. The caller keeps the rectangle inside the picture.
    for (int row = 0; row < h; ++row)
        std::copy_n(at(x, y + row), std::size_t(w) * 3, &part.rgb[std::size_t(row) * std::size_t(w) * 3]);
    return part;
}

int writeStream(const std::vector<Message>& messages, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    auto put = [&](ByteView unit) {
        out.write(reinterpret_cast<const char*>(startCode), sizeof startCode);
        out.write(reinterpret_cast<const char*>(unit.data()), std::streamsize(unit.size()));
    };
    std::optional<VideoConfig> config;
    bool configWritten = false;
    int frames = 0;
    for (const auto& message : messages) {
        if (const auto* c = message.as<msg::VideoConfig>()) {
            config = c->config;
            // A new configuration has to reach the decoder too, so the next key frame writes
            // parameter sets again.
            configWritten = false;
        } else if (const auto* f = message.as<msg::VideoFrame>()) {
            // Frames ahead of the first configuration are neither written nor counted.
            if (!config) continue;
            if (f->frame.isKeyframe && !configWritten) {
                put(config->sps);
                put(config->pps);
                configWritten = true;
            }
            // AVCC puts a length before each unit where Annex B wants a start code, so the frame
            // is split and rewritten unit by unit. A frame of several units still counts once.
            auto units = H264::nalUnits(f->frame.avcc);
            if (!units) throw std::runtime_error("a frame is not in AVCC form");
            for (auto unit : *units) put(unit);
            ++frames;
        }
    }
    return frames;
}

StreamSignals probeStream(const std::filesystem::path& file) {
    auto log = file.parent_path() / (file.stem().string() + "-probe.txt");
    runTool(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,color_range,color_space", "-of", "default=noprint_wrappers=1", file.string()},
        log);
    auto text = test::readFile(log);
    // A size that `ffprobe` did not report becomes 0, from which `rawFrames` makes no pictures.
    return {field(text, "color_range"), field(text, "color_space"), std::atoi(field(text, "width").c_str()),
            std::atoi(field(text, "height").c_str())};
}

std::vector<RgbPicture> decodeStream(const std::filesystem::path& file) {
    auto signals = probeStream(file);
    auto raw = file.parent_path() / (file.stem().string() + ".rgb");
    // `-f h264` names the input format outright, since a bare stream has no container to tell it;
    // `-y` replaces the output of an earlier decode.
    runTool({"ffmpeg", "-v", "error", "-y", "-f", "h264", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
             "rgb24", raw.string()},
            file.parent_path() / (file.stem().string() + "-decode.txt"));
    return rawFrames(raw, signals.width, signals.height);
}

RgbPicture readPicture(const std::filesystem::path& file) {
    auto log = file.parent_path() / (file.stem().string() + "-probe.txt");
    runTool({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
             "default=noprint_wrappers=1", file.string()},
            log);
    auto text = test::readFile(log);
    int width = std::atoi(field(text, "width").c_str()), height = std::atoi(field(text, "height").c_str());
    auto raw = file.parent_path() / (file.stem().string() + ".rgb");
    runTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24",
             raw.string()},
            file.parent_path() / (file.stem().string() + "-read.txt"));
    auto pictures = rawFrames(raw, width, height);
    // Also reached when the probe gave no size.
    if (pictures.empty()) throw std::runtime_error("no picture in " + file.string());
    return pictures.front();
}

double lumaPSNR(const RgbPicture& a, const RgbPicture& b) {
    // One pair of coordinates indexes both pictures below, so their sizes must agree.
    if (a.width != b.width || a.height != b.height) throw std::runtime_error("pictures of different sizes");
    double sum = 0;
    auto luma = [](const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            double d = luma(a.at(x, y)) - luma(b.at(x, y));
            sum += d * d;
        }
    double mse = sum / (double(a.width) * double(a.height));
    if (mse == 0) return std::numeric_limits<double>::infinity();
    // 255 is the peak luma, as the weights add up to 1. Greys that differ by 10 everywhere have an
    // error of 100, giving about 28.1 dB.
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace mirl::desktop
