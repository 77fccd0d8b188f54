#pragma once
// What the viewer's person sees: parts of the viewer's screen read back from its X server through
// shared memory, and the number that the patch app stamps on each picture read off the viewer's
// copy of it.
//
//
// Threads: one, the bench's. Each read blocks for one round trip to the X server; a read that fails
// (a part off the screen) throws `std::runtime_error`.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/Stamp.h"
#include "kit/base/Geometry.h"

namespace mirl::bench {

class ViewerScreen {
  public:
    explicit ViewerScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) throw std::runtime_error("no viewer display " + display);
        auto screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr, &segment_,
                                 unsigned(width_), unsigned(height_));
        segment_.shmid =
            shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * std::size_t(height_), IPC_CREAT | 0600);
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        XShmAttach(display_, &segment_);
        XSync(display_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);
    }
    ~ViewerScreen() {
        XShmDetach(display_, &segment_);
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
        XCloseDisplay(display_);
    }
    ViewerScreen(const ViewerScreen&) = delete;
    ViewerScreen& operator=(const ViewerScreen&) = delete;

    Display* display() const { return display_; }

    /// Reads `area` of the screen; its pixels are then at `pixel`.
    void read(Rect area) {
        area_ = {int(area.x), int(area.y), std::min(int(area.width), width_ - int(area.x)),
                 std::min(int(area.height), height_ - int(area.y))};
        image_->width = area_.width;
        image_->height = area_.height;
        image_->bytes_per_line = area_.width * 4;
        if (area_.width <= 0 || area_.height <= 0 ||
            !XShmGetImage(display_, DefaultRootWindow(display_), image_, area_.x, area_.y, AllPlanes))
            throw std::runtime_error("could not read the viewer's screen");
    }
    /// The BGRA pixel at `x`, `y` of the screen, inside the area last read.
    const std::uint8_t* pixel(int x, int y) const {
        return reinterpret_cast<const std::uint8_t*>(image_->data) +
               std::ptrdiff_t(y - area_.y) * image_->bytes_per_line + std::ptrdiff_t(x - area_.x) * 4;
    }
    /// A hash of the area last read: tells one picture from the next.
    std::uint64_t hash() const {
        std::uint64_t h = 1469598103934665603ULL;
        auto* words = reinterpret_cast<const std::uint64_t*>(image_->data);
        for (std::size_t i = 0, n = std::size_t(image_->bytes_per_line) * std::size_t(area_.height) / 8;
             i < n; ++i)
            h = (h ^ words[i]) * 1099511628211ULL;
        return h;
    }
    int areaWidth() const { return area_.width; }
    int areaHeight() const { return area_.height; }

    /// The patch app's number on the picture of a `windowWidth` x `windowHeight` window shown at
    /// `content`; nothing while no whole number shows (a picture half painted, another picture).
    std::optional<int> stamp(Rect content, int windowWidth, int windowHeight) {
        read({content.x, content.y, content.width, stampBand * content.height / windowHeight + 1});
        return readStamp(content, windowWidth, windowHeight, [&](int x, int y) { return pixel(x, y); });
    }

  private:
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Display* display_ = nullptr;
    int width_ = 0, height_ = 0;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    Area area_;
};

}  // namespace mirl::bench
