#pragma once
// How close the viewer's copy of a window comes to the window itself: the viewer's screen read back
// and compared with the host's own pixels, scaled to the size the viewer shows them at.
//
// Threads: the bench's; each call blocks while it reads the screen.

#include <libyuv/scale_argb.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "bench/ViewerScreen.h"
#include "tests/desktop/Video.h"

namespace mirl::bench {

/// A picture of the screen, BGRA rows, and when it was read.
struct Shot {
    Clock::time_point at;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

inline Shot shoot(ViewerScreen& screen, Rect area) {
    area = {std::round(area.x), std::round(area.y), std::round(area.width), std::round(area.height)};
    screen.read(area);
    Shot shot{Clock::now(), screen.areaWidth(), screen.areaHeight(), {}};
    shot.bgra.resize(std::size_t(shot.width) * std::size_t(shot.height) * 4);
    for (int y = 0; y < shot.height; ++y) {
        const auto* row = screen.pixel(int(area.x), int(area.y) + y);
        std::copy(row, row + shot.width * 4, shot.bgra.begin() + std::ptrdiff_t(y) * shot.width * 4);
    }
    return shot;
}

/// Every distinct picture that shows in `area` during `during`, read as often as the screen allows.
inline std::vector<Shot> recordChanges(ViewerScreen& screen, Rect area, Duration during) {
    std::vector<Shot> shots;
    auto start = Clock::now();
    std::uint64_t last = 0;
    while (Clock::now() - start < during) {
        auto shot = shoot(screen, area);
        if (auto now = screen.hash(); shots.empty() || now != last) {
            last = now;
            shots.push_back(std::move(shot));
        }
        std::this_thread::sleep_for(5ms);
    }
    return shots;
}

/// The PSNR of the luma of `shot` against the host's picture scaled to the shot's size, in dB.
inline double lumaPsnr(const Shot& shot, const desktop::RgbPicture& host) {
    std::vector<std::uint8_t> bgra(std::size_t(host.width) * std::size_t(host.height) * 4);
    for (std::size_t i = 0, n = std::size_t(host.width) * std::size_t(host.height); i < n; ++i) {
        bgra[i * 4] = host.rgb[i * 3 + 2];
        bgra[i * 4 + 1] = host.rgb[i * 3 + 1];
        bgra[i * 4 + 2] = host.rgb[i * 3];
        bgra[i * 4 + 3] = 255;
    }
    std::vector<std::uint8_t> scaled(shot.bgra.size());
    libyuv::ARGBScale(bgra.data(), host.width * 4, host.width, host.height, scaled.data(), shot.width * 4,
                      shot.width, shot.height, libyuv::kFilterBilinear);
    auto luma = [](const std::uint8_t* p) { return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]; };
    double squares = 0;
    for (std::size_t i = 0; i < scaled.size(); i += 4) {
        double d = luma(&scaled[i]) - luma(&shot.bgra[i]);
        squares += d * d;
    }
    double mean = squares / double(scaled.size() / 4);
    return mean == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace mirl::bench
