#include "platform/linux/x11/FrameComposer.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

namespace {

constexpr int bytesPerPixel = 4;
constexpr std::uint32_t allPlanes = ~0U;
constexpr int sharedMode = 0600;

/// Clears the frame to black but for the rectangle at (x, y) of `width` x `height`, which the caller
/// fills: only the margin is written twice, not the whole frame.
void clearAround(const Plane& out, int x, int y, int width, int height) {
    auto clearRows = [&](int from, int to, int left, int bytes) {
        for (int row = from; row < to; ++row)
            std::memset(out.data + std::ptrdiff_t(row) * out.stride + std::ptrdiff_t(left) * bytesPerPixel, 0,
                        std::size_t(bytes));
    };
    int top = std::clamp(y, 0, out.height), bottom = std::clamp(y + height, top, out.height);
    int left = std::clamp(x, 0, out.width), right = std::clamp(x + width, left, out.width);
    clearRows(0, top, 0, out.width * bytesPerPixel);
    clearRows(top, bottom, 0, left * bytesPerPixel);
    clearRows(top, bottom, right, (out.width - right) * bytesPerPixel);
    clearRows(bottom, out.height, 0, out.width * bytesPerPixel);
}

}  // namespace

FrameComposer::~FrameComposer() {
    release();
}

void FrameComposer::release() {
    if (!memory_) return;
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    shmdt(memory_);
    memory_ = nullptr;
    size_ = 0;
}

bool FrameComposer::reserve(std::size_t bytes) {
    if (bytes <= size_) return true;
    release();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | sharedMode);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure.
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    segment_ = xcb_generate_id(connection_);
    auto error = xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, segment_, static_cast<std::uint32_t>(id), 0));
    // Marked for removal at once: it goes when both sides have detached, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        shmdt(memory);
        return false;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    size_ = bytes;
    return true;
}

const std::uint8_t* FrameComposer::read(const Layer& layer) {
    if (!reserve(static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height) *
                 bytesPerPixel))
        return nullptr;
    // Named afresh for every read: a window gets a new picture whenever it is resized or mapped again,
    // and an old name would go on showing the old one.
    xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_composite_name_window_pixmap(connection_, layer.window, pixmap);
    auto cookie = xcb_shm_get_image(
        connection_, pixmap, static_cast<std::int16_t>(layer.insetX), static_cast<std::int16_t>(layer.insetY),
        static_cast<std::uint16_t>(layer.width), static_cast<std::uint16_t>(layer.height), allPlanes,
        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
    Reply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(connection_, cookie, nullptr)};
    xcb_free_pixmap(connection_, pixmap);
    if (!reply || (reply->depth != 24 && reply->depth != 32)) return nullptr;
    return memory_;
}

std::optional<Composed> FrameComposer::compose(const std::vector<Layer>& layers, const PixelBuffer& frame) {
    if (layers.empty()) return std::nullopt;
    Plane out = frame.plane(0);
    auto bounds = unionOf(layers);
    double scale = std::min({1.0, double(out.width) / bounds.width, double(out.height) / bounds.height});
    bool scaled = scale < 1;

    std::uint8_t* target = out.data;
    int stride = out.stride;
    if (scaled) {
        stride = bounds.width * bytesPerPixel;
        scratch_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bounds.height));
        std::fill(scratch_.begin(), scratch_.end(), 0);
        target = scratch_.data();
    }
    // Unscaled, the window covers its own rectangle of the frame whole; only the rest needs clearing.
    if (scaled)
        std::memset(out.data, 0, static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(out.height));
    else
        clearAround(out, layers[0].x - bounds.x, layers[0].y - bounds.y, layers[0].width, layers[0].height);

    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        const std::uint8_t* pixels = read(layer);
        if (!pixels) {
            if (i == 0) return std::nullopt;
            continue;
        }
        std::uint8_t* at = target + static_cast<std::ptrdiff_t>(layer.y - bounds.y) * stride +
                           static_cast<std::ptrdiff_t>(layer.x - bounds.x) * bytesPerPixel;
        int rowBytes = layer.width * bytesPerPixel;
        // The window itself lies over black, where premultiplied pixels are already the result.
        if (i == 0 || !layer.hasAlpha) {
            libyuv::ARGBCopy(pixels, rowBytes, at, stride, layer.width, layer.height);
        } else {
            libyuv::ARGBBlend(pixels, rowBytes, at, stride, at, stride, layer.width, layer.height);
        }
    }
    if (scaled) {
        int width = std::clamp(static_cast<int>(std::lround(bounds.width * scale)), 1, out.width);
        int height = std::clamp(static_cast<int>(std::lround(bounds.height * scale)), 1, out.height);
        libyuv::ARGBScale(target, stride, bounds.width, bounds.height, out.data, out.stride, width, height,
                          libyuv::kFilterBox);
    }
    return Composed{bounds, scale};
}

}  // namespace mirl::platform::x11
