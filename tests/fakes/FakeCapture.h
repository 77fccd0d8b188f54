#pragma once
// A window capture that delivers what the test hands it: frames of its choice, on the queue the
// capture was started with, and the settings it was started and updated with.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowCapture.h"

namespace mirl::test {

class FakeCapturer final : public platform::WindowCapturer {
  public:
    struct Started {
        platform::WindowID window = 0;
        std::vector<platform::CaptureSettings> settings;  ///< At the start, then each update.
        std::function<void(platform::CapturedFrame)> onFrame;
        std::function<void(std::string)> onStopped;
        Queue* queue = nullptr;
        bool running = true;
    };

    double scale = 1;
    bool allowed = true;
    /// The next start fails with this sentence, once.
    std::optional<std::string> failNext;

    double pointPixelScale(platform::WindowID) override { return scale; }
    bool isAllowed() override { return allowed; }

    std::expected<std::unique_ptr<platform::WindowCapture>, std::string> start(
        platform::WindowID window, const platform::CaptureSettings& settings, Queue& deliverOn,
        std::function<void(platform::CapturedFrame)> onFrame,
        std::function<void(std::string)> onStopped) override {
        if (auto failure = std::exchange(failNext, std::nullopt)) return std::unexpected(*failure);
        auto started = std::make_shared<Started>();
        started->window = window;
        started->settings.push_back(settings);
        started->onFrame = std::move(onFrame);
        started->onStopped = std::move(onStopped);
        started->queue = &deliverOn;
        starts.push_back(started);
        return std::make_unique<Capture>(started);
    }

    /// Every capture started, oldest first.
    std::vector<std::shared_ptr<Started>> starts;

    std::shared_ptr<Started> last() const { return starts.empty() ? nullptr : starts.back(); }

    /// A frame of `width` x `height` filled with one colour, with the frame information given.
    static platform::CapturedFrame frame(int width, int height, TimePoint time, platform::FrameInfo info = {},
                                         std::uint8_t grey = 128) {
        auto made = blank(width, height, time, info);
        auto plane = made.pixels->plane(0);
        for (int y = 0; y < plane.height; ++y)
            std::fill_n(plane.data + std::ptrdiff_t(y) * plane.stride, std::size_t(plane.width) * 4, grey);
        return made;
    }

    /// A frame of noise, which no encoder can make small; `seed` picks the noise.
    static platform::CapturedFrame noise(int width, int height, TimePoint time, platform::FrameInfo info,
                                         std::uint32_t seed) {
        auto made = blank(width, height, time, info);
        auto plane = made.pixels->plane(0);
        std::uint32_t state = seed * 2654435761U + 1;
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width * 4; ++x) {
                state = state * 1664525U + 1013904223U;
                plane.data[std::ptrdiff_t(y) * plane.stride + x] = std::uint8_t(state >> 24);
            }
        return made;
    }

    static platform::CapturedFrame blank(int width, int height, TimePoint time, platform::FrameInfo info) {
        platform::CapturedFrame made;
        made.pixels = *PixelBuffer::make(PixelFormat::bgra, width, height);
        made.time = time;
        made.info = info;
        return made;
    }

    /// Delivers a frame to the last capture, on its queue.
    void deliver(platform::CapturedFrame frame) {
        auto started = last();
        started->queue->async([started, frame = std::move(frame)]() mutable {
            if (started->running) started->onFrame(std::move(frame));
        });
    }

  private:
    class Capture final : public platform::WindowCapture {
      public:
        explicit Capture(std::shared_ptr<Started> started) : started_(std::move(started)) {}
        ~Capture() override { started_->running = false; }
        void update(const platform::CaptureSettings& settings) override {
            started_->settings.push_back(settings);
        }

      private:
        std::shared_ptr<Started> started_;
    };
};

}  // namespace mirl::test
